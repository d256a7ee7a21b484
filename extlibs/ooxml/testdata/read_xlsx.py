# Prints what an independent reader finds in an .xlsx: the first sheet's non-empty cells with their style,
# merged ranges, and the pictures of its drawing with their size in points and their top-left cell (from 0).
import sys
import zipfile
import xml.etree.ElementTree as ET
import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print("C|%s|%s|%s" % (c.coordinate, c.value, "bold" if c.font.b else ""))
for t in ws.tables.values():
    print("T|%s|%s" % (t.displayName, t.ref))
for m in ws.merged_cells.ranges:
    print("M|%s" % m)
ns = {"xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
      "a": "http://schemas.openxmlformats.org/drawingml/2006/main"}
z = zipfile.ZipFile(sys.argv[1])
for name in z.namelist():
    if name.startswith("xl/drawings/drawing") and name.endswith(".xml"):
        root = ET.fromstring(z.read(name))
        for a in root:
            pic = a.find("xdr:pic", ns)
            if pic is None:
                continue
            ext = pic.find("xdr:spPr/a:xfrm/a:ext", ns)
            if ext is None:
                ext = a.find("xdr:ext", ns)
            row = a.find("xdr:from/xdr:row", ns)
            col = a.find("xdr:from/xdr:col", ns)
            print("I|%s|%.2f|%.2f|row%s|col%s" % (a.tag.split("}")[1], int(ext.get("cx")) / 12700,
                                                 int(ext.get("cy")) / 12700, row.text if row is not None else "-",
                                                 col.text if col is not None else "-"))
for other in wb.worksheets[1:]:
    for row in other.iter_rows():
        for c in row:
            if c.value is not None:
                print("S|%s|%s|%s" % (other.title, c.coordinate, c.value))
for n in wb.defined_names.definedName:
    print("N|%s|%s" % (n.name, n.attr_text))
