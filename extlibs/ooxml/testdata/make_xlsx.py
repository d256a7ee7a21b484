# Writes an Excel template as openpyxl writes one (drawing names in a default namespace, absolute targets):
# a field, a growing table with formulas, a name, an Excel table and another sheet that refer to the rows
# below it, and a picture placeholder. Arguments: the workbook to write, a PNG for the placeholder.
import sys
import zipfile
import openpyxl
from openpyxl.drawing.image import Image
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.table import Table

out, png = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data 1"
ws["A1"] = "{{YYYY}}"
ws["A2"] = "{{MT}}"
ws["A3"] = 7
ws["A4"] = 8
ws["C1"] = '=SUM(A3:A4)+LOG10(A3)&"A3"'
ws["C5"] = "=A2+$A$3+'Data 1'!A4+Other!A3"
ws["C6"] = "=SUM(3:4)"
ws.add_image(Image(png), "E2")
ws["E5"], ws["F5"], ws["E6"], ws["F6"] = "Name", "Value", "a", 1
ws.add_table(Table(displayName="Kept", ref="E5:F6"))
other = wb.create_sheet("Other")
other["A1"] = "='Data 1'!A3*2+A3"
wb.defined_names.append(DefinedName("Values", attr_text="'Data 1'!$A$3:$A$4"))
wb.save(out + ".tmp")
# openpyxl names every picture "Picture": this one is the placeholder.
with zipfile.ZipFile(out + ".tmp") as src, zipfile.ZipFile(out, "w") as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename.startswith("xl/drawings/"):
            data = data.replace(b'descr="Picture"', b'descr="{{IP}}"')
        dst.writestr(item, data)
