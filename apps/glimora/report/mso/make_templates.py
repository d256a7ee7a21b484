# Makes the report templates shipped in this folder (run by hand after a change; the files are kept in the
# repository). Needs python3-docx and python3-openpyxl.
import base64
import zipfile
import io
import docx
from docx.shared import Pt
import openpyxl
from openpyxl.styles import Font

# A 1 x 1 grey PNG as the picture placeholder.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNoaGgAAAMEAYFL09IQAAAAAElFTkSuQmCC")


def word(path, title):
    d = docx.Document()
    d.add_heading(title, 1)
    p = d.add_paragraph("Date: {{YYYY}}-{{mm}}-{{DD}} {{HH}}:{{MM}}  ({{LD}})")
    d.add_paragraph("Lengths in {{LU}} ({{lu}}), areas in {{su}}, angles in {{AU}}.")
    run = d.add_paragraph().add_run()
    run.add_picture(io.BytesIO(PNG), width=Pt(360), height=Pt(270))
    d.inline_shapes[0]._inline.docPr.set("descr", "{{IP}}")
    d.add_paragraph("First value: {{MT.1.1.2}}, last value: {{MT.1.-1.2}}")
    t = d.add_table(rows=2, cols=1)
    t.style = "Table Grid"
    t.cell(0, 0).text = "{{MH}}"
    t.cell(1, 0).text = "{{MT}}"
    t.cell(0, 0).paragraphs[0].runs[0].bold = True
    d.save(path)


def excel(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Report"
    ws["A1"] = "Measurements {{YYYY}}-{{mm}}-{{DD}}"
    ws["A1"].font = Font(bold=True, size=14)
    ws["A2"] = "Unit: {{LU}}"
    ws["A4"] = "{{MH}}"
    ws["A4"].font = Font(bold=True)
    ws["A5"] = "{{MT}}"
    ws["A7"] = "End of report"
    wb.save(path)


word("Glimora.docx", "Measurement report")
# "Bild & Messung.docx" with its name in hex UTF-16: an installed name the file system of the build need not carry.
name = "Bild & Messung"
word("@" + name.encode("utf-16-le").hex().upper() + ".docx", name)
excel("Glimora.xlsx")
