# Makes the report templates shipped in this folder (run by hand after a change; the files are kept in the
# repository). Needs python3-docx, python3-openpyxl and python3-pil.
import base64
import zipfile
import xml.etree.ElementTree as ET
import io
import docx
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Pt
import openpyxl
import openpyxl.drawing.image
from openpyxl.styles import Font

NAMESPACES = {"xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
              "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
              "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}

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
    # A measurement table has many columns: a small font and narrow cell margins keep its words whole.
    for r in range(2):
        t.cell(r, 0).paragraphs[0].runs[0].font.size = Pt(8)
    margins = OxmlElement("w:tblCellMar")
    for side in ("left", "right"):
        m = OxmlElement("w:" + side)
        m.set(qn("w:w"), "40")
        m.set(qn("w:type"), "dxa")
        margins.append(m)
    look = t._tbl.tblPr.find(qn("w:tblLook"))
    if look is not None:
        look.addprevious(margins)  # the schema's order
    else:
        t._tbl.tblPr.append(margins)
    d.save(path)


def excel(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Report"
    ws["A1"] = "Measurements {{YYYY}}-{{mm}}-{{DD}}"
    ws["A1"].font = Font(name="Calibri", bold=True, size=14)
    ws["A2"] = "Unit: {{LU}}"
    ws["A4"] = "{{MH}}"
    for col in "ABCDEFGHIJK":
        ws[col + "4"].font = Font(name="Calibri", bold=True)  # the header row, as far as the table goes
    ws["A5"] = "{{MT}}"
    for col in "ABCDEFGHIJK":
        ws.column_dimensions[col].width = 15
    # The picture below the table, which pushes it down as it grows; the page across, as wide as the table.
    img = openpyxl.drawing.image.Image(io.BytesIO(PNG))
    img.width, img.height = 416, 312  # 312 x 234 pt
    ws.add_image(img, "A7")
    ws.page_setup.orientation = "landscape"
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    wb.save(path)
    # openpyxl describes the picture as "Picture": the placeholder's name goes there instead.
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    drawing = "xl/drawings/drawing1.xml"
    xml = parts[drawing].decode()
    assert xml.count('descr="Picture"') == 1
    xml = xml.replace('descr="Picture"', 'descr="{{IP}}"')
    # Written with the prefixes Excel itself uses (openpyxl leaves the drawing namespace unprefixed).
    for prefix, uri in NAMESPACES.items():
        ET.register_namespace(prefix, uri)
    parts[drawing] = ET.tostring(ET.fromstring(xml), xml_declaration=True, encoding="UTF-8")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)


word("Glimora.docx", "Measurement report")
# "Bild & Messung.docx" with its name in hex UTF-16: an installed name the file system of the build need not carry.
name = "Bild & Messung"
word("@" + name.encode("utf-16-le").hex().upper() + ".docx", name)
excel("Glimora.xlsx")
