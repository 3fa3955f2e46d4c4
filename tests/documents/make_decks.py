"""Makes the .pptx decks of the import tests and the import benchmark.

    make_decks.py <folder>                  the fixed decks (3, 12 and 50 slides, a 4:3 deck)
    make_decks.py --linked <file> <url>     a deck whose picture is a link to <url>
"""
import sys
from pathlib import Path

from pptx import Presentation
from pptx.opc.constants import RELATIONSHIP_TYPE as RT
from pptx.util import Emu, Pt

# A one-pixel PNG: python-pptx needs a real picture before its link can be rewired.
PIXEL_PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d4944415478da63f8cfc0f01f0005000201a5f2bd7a0000000049454e44ae426082"
)


def deck(slide_count, width, height, path):
    presentation = Presentation()
    presentation.slide_width = Emu(width)
    presentation.slide_height = Emu(height)
    layout = presentation.slide_layouts[5]  # title only
    for number in range(1, slide_count + 1):
        slide = presentation.slides.add_slide(layout)
        slide.shapes.title.text = f"Slide {number}"
        box = slide.shapes.add_textbox(Emu(width // 10), Emu(height // 2), Emu(width * 8 // 10), Emu(height // 5))
        box.text_frame.text = f"Body text of slide {number}"
        box.text_frame.paragraphs[0].runs[0].font.size = Pt(28)
    presentation.save(path)


def linked_deck(path, url):
    presentation = Presentation()
    slide = presentation.slides.add_slide(presentation.slide_layouts[6])
    pixel = Path(path).with_suffix(".png")
    pixel.write_bytes(PIXEL_PNG)
    picture = slide.shapes.add_picture(str(pixel), Emu(914400), Emu(914400), Emu(3657600), Emu(2743200))
    pixel.unlink()
    link_id = slide.part.relate_to(url, RT.IMAGE, is_external=True)
    blip = picture._element.blipFill.blip
    r_namespace = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
    blip.set(r_namespace + "link", link_id)
    del blip.attrib[r_namespace + "embed"]
    presentation.save(path)


def main():
    if sys.argv[1] == "--linked":
        linked_deck(sys.argv[2], sys.argv[3])
        return
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    wide = (12192000, 6858000)  # 13.333 x 7.5 in, 16:9
    deck(3, *wide, folder / "deck-3.pptx")
    deck(12, *wide, folder / "deck-12.pptx")
    deck(50, *wide, folder / "deck-50.pptx")
    deck(3, 9144000, 6858000, folder / "deck-4x3.pptx")  # 10 x 7.5 in


if __name__ == "__main__":
    main()
