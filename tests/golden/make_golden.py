#!/usr/bin/env python3
"""Writes the golden JSON files of the shared records.

Each case is written three ways, and both the C++ record tests and the
TypeScript type checks read the results:
  <name>.pretty.json   pretty text, keys in declaration order, two-space indent
  <name>.compact.json  compact text, keys in declaration order
  <name>.value.json    the value form written compactly: keys sorted by byte order,
                       32-bit floats widened to their exact 64-bit value
No file ends with a line feed. The cases are written here by hand, independently
of the C++ writers, so that a drift in either shows as a failing test.
Run: python3 tests/golden/make_golden.py   (rewrites the files beside it)
"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class F32(float):
    """A 32-bit float field: text forms show the shortest 32-bit digits, the value form
    shows the exact widening. Literals here are already the shortest 32-bit digits."""


def widen(value):
    return struct.unpack("f", struct.pack("f", float(value)))[0]


def free(value):
    """A free JSON value held by a record: written with every object's keys sorted."""
    if isinstance(value, dict):
        return {key: free(value[key]) for key in sorted(value)}
    if isinstance(value, list):
        return [free(element) for element in value]
    return value


def value_form(value):
    if isinstance(value, F32):
        return widen(value)
    if isinstance(value, dict):
        return {key: value_form(element) for key, element in value.items()}
    if isinstance(value, list):
        return [value_form(element) for element in value]
    return value


def plain(value):
    if isinstance(value, F32):
        return float(value)
    if isinstance(value, dict):
        return {key: plain(element) for key, element in value.items()}
    if isinstance(value, list):
        return [plain(element) for element in value]
    return value


# ---------------------------------------------------------------- records

def verse_full():
    return {
        "book": "John", "chapter": 3, "verse": 16, "verse_end": 17,
        "text": "For God so loved the world \"that\" he gave\\his only Son\u2014",
        "version": "KJV", "split_index": 0, "total_splits": 2, "score": F32(0.9),
    }


def verse_plain():
    return {"book": "Psalms", "chapter": 23, "verse": 1,
            "text": "The LORD is my shepherd; I shall not want.", "version": "WEB"}


def camera(transition=True):
    record = {"deviceId": "phone-camera-7f3a", "opacity": F32(0.9), "objectFit": "cover",
              "mirrored": True}
    if transition:
        record["transition"] = "fade"
        record["transitionDuration"] = 0.4
    return record


def media_item():
    return {
        "id": "0b7c3c52-5d0e-4f57-9a38-8d6b1e2f4a10", "name": "Welcome loop.mp4",
        "path": "/home/op/.local/share/io.quorvane.app/media/welcome.mp4",
        "media_type": "Video", "thumbnail_path": None, "fit_mode": "cover",
        "tags": ["intro", "loop", "intro"], "description": "Pre-service loop",
        "category": None, "duration": 12.5, "width": 1920, "height": 1080,
        "content_hash": "9f86d081884c7d65", "loop_playback": True,
        "playback_rate": 1.0, "volume": 0.75,
    }


def zone_block(text):
    return {"text": text, "font_size": 64.0, "font_family": "Georgia", "color": "#ffffff",
            "bold": True, "italic": False, "align": "center"}


def slide_element(**fields):
    keys = ["id", "kind", "x", "y", "w", "h", "z_index", "rotation", "flipX", "flipY",
            "entrance", "content", "font_size", "font_family", "color", "align", "v_align",
            "bold", "italic", "opacity", "locked", "shadow", "shadow_color", "groupId", "loop",
            "muted", "role", "autoSize", "shape", "fillColor", "strokeColor", "strokeWidth",
            "borderRadius", "objectFit", "objectPosition", "filter", "filterValue", "border",
            "name", "hidden"]
    unknown = set(fields) - set(keys)
    assert not unknown, unknown
    return {key: fields.get(key) for key in keys}


def custom_slide():
    text_doc = free({"type": "doc", "content": [
        {"type": "paragraph", "attrs": {"textAlign": "center", "dataStyle": None},
         "content": [{"type": "text", "text": "Welcome", "marks": [{"type": "bold"}]}]}]})
    return {
        "presentation_id": "pres-1", "presentation_name": "Sunday \u00e9v\u00e9nement",
        "slide_index": 2, "slide_count": 5,
        "background": free({"value": "#1a1a2e", "type": "color"}),
        "backgroundColor": "#000000", "backgroundImage": None, "backgroundVideo": None,
        "backgroundVideoLoop": None, "backgroundVideoMuted": False,
        "header_enabled": True, "header_height_pct": 20.0,
        "header": zone_block("Announcements"), "body": None,
        "elements": [
            slide_element(id="e1", kind="text", x=20.0, y=35.0, w=60.0, h=30.0, z_index=1,
                          entrance=free({"type": "fade", "duration": 400, "delay": 0}),
                          content=text_doc, font_size=48.0, font_family="Arial",
                          color="#ffffff", align="center", v_align="middle", bold=False,
                          italic=False, shadow=True, shadow_color="#000000",
                          groupId="g1", autoSize="fixed", name="Title", hidden=False),
            slide_element(id="e2", kind="image", x=-5.5, y=0.0, w=110.0, h=100.0, z_index=0,
                          rotation=12.75, content="images/cross.png", opacity=0.85,
                          objectFit="contain", objectPosition="center", filter="none",
                          filterValue=0.0, borderRadius=8.0,
                          border=free({"width": 1, "color": "#ffffff"})),
        ],
        "theme": free({"defaultFontFamily": "Arial", "defaultFontSize": 32,
                       "colors": {"text": "#fff", "accent": "#f7b500"}}),
        "notes": "Line one\nLine two\ttabbed \u001f end",
        "section": "Intro",
        "transition": free({"type": "fade", "duration": 500}),
    }


def custom_slide_minimal():
    record = {key: None for key in [
        "presentation_id", "presentation_name", "slide_index", "slide_count", "background",
        "backgroundColor", "backgroundImage", "backgroundVideo", "backgroundVideoLoop",
        "backgroundVideoMuted", "header_enabled", "header_height_pct", "header", "body",
        "elements", "theme", "notes", "section", "transition"]}
    record.update({"presentation_id": "p2", "presentation_name": "Blank", "slide_index": 0,
                   "slide_count": 1, "elements": []})
    return record


def timer_staged():
    return {"timer_type": "countdown", "duration_secs": 300, "label": None, "started_at": None}


def timer_running():
    return {"timer_type": "countup", "duration_secs": None, "label": "Sermon",
            "started_at": 1765862400123}


def background_video():
    return {"type": "Video", "value": {"path": "media/waves.mp4", "loopVideo": True,
                                        "muted": False, "objectFit": "cover",
                                        "opacity": F32(0.9), "playbackRate": F32(1.25)}}


def song_slide():
    return {
        "song_id": "song-42", "title": "Amazing Grace", "author": "John Newton",
        "section_label": "Verse 1", "section_id": "v1",
        "lines": ["Amazing grace! How sweet the sound", "That saved a wretch like me!"],
        "slide_index": 0, "total_slides": 8, "line_start": 0, "style": "FullSlide",
        "font": "Georgia", "font_size": 48.0, "font_weight": "700", "color": "#ffffff",
        "background": background_video(), "lt_template_id": None,
    }


def zone(zone_id, item, **fields):
    record = {"id": zone_id, "item": item, "source": None, "target_id": None,
              "x": 0.0, "y": 0.0, "w": 0.0, "h": 0.0, "fit": "cover", "opacity": F32(1.0),
              "z": 0, "muted": None, "label": None, "font_size": None, "font_family": None}
    unknown = set(fields) - set(record)
    assert not unknown, unknown
    record.update(fields)
    return record


def item(tag, data):
    return {"type": tag, "data": data}


def scene_composition():
    inner = {"scene_id": "inner", "name": "Picture in picture", "zones": [
        zone("z-inner", item("Timer", timer_staged()), source={"type": "timer"},
             x=0.68, y=0.62, w=0.3, h=0.32, opacity=F32(0.5), z=-3, label="Clock")]}
    return {"scene_id": "scene-1", "name": "Sunday", "zones": [
        zone("z1", item("Camera", camera(transition=False)), source={"type": "camera"},
             target_id="phone-camera-7f3a", x=0.0, y=0.0, w=1.0, h=1.0, fit="contain",
             z=1, muted=True, font_size=36.0, font_family="Georgia"),
        zone("z2", item("Verse", verse_plain()), source={"type": "verse"},
             x=0.05, y=0.7, w=0.9, h=0.25, opacity=F32(0.9), z=2),
        zone("z3", item("SceneComposition", inner), source={"type": "item"}),
    ]}


def song_record():
    return {
        "id": "5f0c2a7e-1111-4c2b-8d1e-0a9b8c7d6e5f", "title": "How Great Thou Art",
        "author": "Carl Boberg", "copyright": None, "ccli": "14181", "key": "Bb",
        "sections": [
            {"id": "s1", "label": "Verse 1", "lines": ["O Lord my God", "When I in awesome wonder"]},
            {"id": None, "label": "Chorus", "lines": []},
        ],
        "arrangement": ["Verse 1", "Chorus"],
        "arrangement_steps": [{"section_id": "s1"}, {"section_id": "s2"}, {"section_id": "s1"}],
        "schema_version": 2, "style": "LowerThird", "font": None, "font_size": 40.5,
        "font_weight": None, "color": "#fafafa",
        "background": {"type": "Image", "value": {"path": "media/hills.jpg",
                                                   "objectFit": "fill", "opacity": F32(0.75)}},
        "lt_template_id": "lt-classic",
    }


def song_minimal():
    record = {key: None for key in [
        "id", "title", "author", "copyright", "ccli", "key", "sections", "arrangement",
        "arrangement_steps", "schema_version", "style", "font", "font_size", "font_weight",
        "color", "background", "lt_template_id"]}
    record.update({"id": "h1", "title": "Doxology", "sections": [], "arrangement": []})
    return record


def props_list():
    return [
        {"id": "p1", "kind": "image", "path": "logo.png", "text": None, "color": None,
         "x": 85.0, "y": 5.0, "w": 10.0, "h": 10.0, "opacity": 1.0, "visible": True},
        {"id": "p2", "kind": "clock", "path": None, "text": "HH:mm:ss", "color": "#ffffff",
         "x": 2.5, "y": 90.0, "w": 20.0, "h": 6.0, "opacity": 0.8, "visible": False},
    ]


def saved_session():
    return {
        "id": "3c9e6a52-0d4b-4f7e-9b1a-6e2f8d7c5a41", "startedAt": 1765862400000,
        "endedAt": 1765866000000, "provider": "assemblyai", "mode": "service",
        "audioDevice": "USB Audio CODEC", "version": "KJV",
        "transcript": [
            {"id": "assemblyai-turn-0", "text": "Turn with me to John three sixteen",
             "isFinal": True, "confidence": F32(0.87), "timestamp": 1765862412345},
        ],
        "suggestions": [
            {"id": "5e0f0f4c-6d0e-4c3b-8a53-1b2d3c4e5f60", "detection": "reference",
             "confidence": F32(0.95), "evidence": "John three sixteen", "verse": verse_plain(),
             "timestamp": 1765862412400},
            {"id": "a7d4c2b1-9e8f-4a6b-8c5d-2e1f0a9b8c7d", "detection": "paraphrase",
             "evidenceTypes": ["paraphrase", "quote"], "confidence": F32(0.61),
             "evidence": "God so loved the world", "verse": verse_full(),
             "timestamp": 1765862413000, "sourceTranscriptTimestamp": 1765862412345,
             "groupId": "g-12", "rank": 1, "passageStart": 16, "passageEnd": 17,
             "similarity": F32(0.85), "margin": F32(0.12), "quoteSupport": "loose",
             "matchingVersion": "WEB", "rareWordCount": 3,
             "citationConflict": "You said John 3:17"},
        ],
        "stopReason": None,
        "performance": free({"suggestionsShown": 2, "averageLatencyMs": 412.5,
                             "autoLive": {"sent": 0, "enabled": False}}),
    }


# A deck as a console of the first format might send it: snake_case second forms,
# object keys in no order, a key no record defines and an updated_at that a save
# replaces. Stored and loaded through the records it becomes the three cases below.
PRESENTATION_INPUT = """{
  "name": "Sunday \u00e9v\u00e9nement",
  "id": "3f0c9a4e-1b2d-4c5e-8f70-91a2b3c4d5e6",
  "updated_at": 12,
  "slides": [
    {
      "elements": [
        {"kind": "text", "id": "e1", "x": 10, "y": 20.5, "w": 80, "h": 30, "z_index": 2,
         "content": {"type": "doc", "content": [{"type": "paragraph", "content": [{"text": "Welcome", "type": "text"}], "attrs": {"textAlign": "center"}}]},
         "group_id": "g1", "fill_color": "#101010", "extra": true},
        {"id": "e2", "kind": "video", "x": 0, "y": 0, "w": 100, "h": 100, "z_index": -1,
         "content": "presentations/3f0c9a4e-1b2d-4c5e-8f70-91a2b3c4d5e6/intro.mp4", "loop_video": false}
      ],
      "id": "s1",
      "background": {"value": "#1a1a2e", "type": "color", "opacity": 1},
      "background_color": "#000000",
      "header_enabled": true,
      "header_height_pct": 35,
      "background_video_loop": false,
      "header": {"text": "Announcements", "font_size": 64, "font_family": "Georgia", "color": "#ffffff", "bold": true, "italic": false, "align": "center"},
      "master_ref": "ignored",
      "masterRef": "m1",
      "transition": {"type": "fade", "duration": 500}
    },
    {"id": "s2", "elements": []}
  ],
  "version": 2,
  "theme": {"textColor": "#ffffff", "defaultFontSize": 32, "defaultFontFamily": "Arial"},
  "masters": [{"name": "Title master", "id": "m1", "elements": [], "background": {"value": "#000", "type": "color"}}]
}"""
def presentation_slides():
    welcome = free({"type": "doc", "content": [{"type": "paragraph", "attrs": {"textAlign": "center"},
                                                 "content": [{"type": "text", "text": "Welcome"}]}]})
    first = {
        "id": "s1", "background": free({"type": "color", "value": "#1a1a2e", "opacity": 1}),
        "backgroundColor": "#000000", "backgroundImage": None, "backgroundVideo": None,
        "backgroundVideoLoop": False, "backgroundVideoMuted": None,
        "elements": [
            slide_element(id="e1", kind="text", x=10.0, y=20.5, w=80.0, h=30.0, z_index=2,
                          content=welcome, groupId="g1", fillColor="#101010"),
            slide_element(id="e2", kind="video", x=0.0, y=0.0, w=100.0, h=100.0, z_index=-1,
                          content="presentations/3f0c9a4e-1b2d-4c5e-8f70-91a2b3c4d5e6/intro.mp4",
                          loop=False),
        "notes": None, "groupId": None, "headerEnabled": True, "headerHeightPct": 35.0,
        "header": zone_block("Announcements"), "body": None, "masterRef": "m1", "section": None,
        "transition": free({"type": "fade", "duration": 500}),
    second = {key: None for key in first}
    second.update({"id": "s2", "backgroundColor": "", "elements": []})
    return [first, second]
def custom_presentation():
        "id": "3f0c9a4e-1b2d-4c5e-8f70-91a2b3c4d5e6", "name": "Sunday \u00e9v\u00e9nement",
        "slides": presentation_slides(), "version": 2,
        "theme": free({"textColor": "#ffffff", "defaultFontSize": 32, "defaultFontFamily": "Arial"}),
        "masters": free([{"name": "Title master", "id": "m1", "elements": [],
                          "background": {"value": "#000", "type": "color"}}]),
def presentation_document():
    record = custom_presentation()
    record["updated_at"] = 1765862400
    return record
def slide_template():
    slide = presentation_slides()[1]
    return {"id": "t1", "name": "Template 1", "category": "Custom", "slide": slide, "slides": None,
            "created_at": 1765862400123}
CASES = {
    "display_item_verse": item("Verse", verse_full()),
    "display_item_verse_plain": item("Verse", verse_plain()),
    "display_item_media": item("Media", media_item()),
    "display_item_camera": item("Camera", camera()),
    "display_item_custom_slide": item("CustomSlide", custom_slide()),
    "display_item_custom_slide_minimal": item("CustomSlide", custom_slide_minimal()),
    "display_item_timer": item("Timer", timer_staged()),
    "display_item_timer_running": item("Timer", timer_running()),
    "display_item_song": item("Song", song_slide()),
    "display_item_scene_composition": item("SceneComposition", scene_composition()),
    "background_none": {"type": "None"},
    "background_color": {"type": "Color", "value": "#112233"},
    "background_image": {"type": "Image", "value": {"path": "C:\\media\\a b.png",
                                                     "objectFit": "cover", "opacity": F32(1.0)}},
    "background_video": background_video(),
    "background_camera": {"type": "Camera", "value": camera()},
    "background_audio": {"type": "Audio", "value": {"path": "media/pad.mp3", "loopAudio": False,
                                                     "volume": F32(0.3)}},
    "lower_third_nameplate": {"kind": "Nameplate", "data": {"name": "Jane Doe", "title": None}},
    "lower_third_lyrics": {"kind": "Lyrics", "data": {"line1": "Amazing grace",
                                                       "line2": "How sweet the sound",
                                                       "section_label": "Verse 1"}},
    "lower_third_free_text": {"kind": "FreeText", "data": {"text": "Welcome!"}},
    "prop_list": props_list(),
    "media_item": media_item(),
    "song": song_record(),
    "song_minimal": song_minimal(),
    "verse_list": [verse_full(), verse_plain()],
    "live_item_update": {"detected_item": item("Timer", timer_running()), "revision": 7},
    "live_item_update_empty": {"detected_item": None},
    "custom_presentation": custom_presentation(),
    "presentation_document": presentation_document(),
    "slide_template": slide_template(),
    "output_state": {"id": "output", "visible": True, "rendering": True, "fps": 30},
    "output_state_error": {"id": "stream-main", "visible": False, "rendering": False, "fps": 0,
                           "error": "Encoder stopped"},
    "ai_scripture_saved_session": saved_session(),
}


def write(name, suffix, text):
    with open(os.path.join(HERE, f"{name}.{suffix}.json"), "w", encoding="utf-8",
              newline="") as out:
        out.write(text)


def main():
    write("presentation", "input", PRESENTATION_INPUT)
    for name, record in CASES.items():
        write(name, "pretty", json.dumps(plain(record), indent=2, ensure_ascii=False,
                                         separators=(",", ": ")))
        write(name, "compact", json.dumps(plain(record), ensure_ascii=False,
                                          separators=(",", ":")))
        write(name, "value", json.dumps(value_form(record), ensure_ascii=False,
                                        separators=(",", ":"), sort_keys=True))


if __name__ == "__main__":
    main()
