# Prints what an independent reader finds in a .docx: the sections' text widths, paragraph texts, table cells and
# column widths (in twentieths of a point), picture sizes.
import sys
import docx

d = docx.Document(sys.argv[1])
for s in d.sections:
    print("S|%d" % int((s.page_width - s.left_margin - s.right_margin) / 635))
for p in d.paragraphs:
    print("P|" + p.text)
for ti, t in enumerate(d.tables):
    widths = [c.width for c in t.columns]
    print("TW|%d|%s" % (ti, ",".join(str(int(w / 635)) if w is not None else "-" for w in widths)))
    for r in t.rows:
        print("T|%d|%s" % (ti, "|".join(c.text for c in r.cells)))
for s in d.inline_shapes:
    blip = s._inline.graphic.graphicData.pic.blipFill.blip.embed
    part = d.part.related_parts[blip]
    print("I|%.2f|%.2f|%s|%d" % (s.width.pt, s.height.pt, part.partname, len(part.blob)))
for a in d.element.body.iter("{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}anchor"):
    ext = a.find("{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}extent")
    print("A|%.2f|%.2f" % (int(ext.get("cx")) / 12700, int(ext.get("cy")) / 12700))
import re
VML = "{urn:schemas-microsoft-com:vml}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
for s in d.element.body.iter(VML + "shape"):
    style = dict(kv.split(":", 1) for kv in s.get("style", "").split(";") if ":" in kv)
    data = s.find(VML + "imagedata")
    part = d.part.related_parts[data.get(REL + "id")]
    print("V|%s|%s|%s|%d|%s" % (style.get("width"), style.get("height"), part.partname, len(part.blob),
                               s.get("alt", "") + s.get("title", "")))
