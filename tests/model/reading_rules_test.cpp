// The reading rules of the display records, case by case: defaults, aliases,
// unknown and repeated keys, null, number forms, array forms and the sentences of
// every refusal. Most tables read from a parsed value (command arguments); the last
// tables read straight from text, where repeated keys and key order can be seen.
#include <vector>

#include "model/custom_presentation.hpp"
#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "model/media_item.hpp"
#include "model/prop_item.hpp"
#include "model/slide_template.hpp"
#include "model/song.hpp"
#include "record_test_support.hpp"

namespace qv {
namespace {

using test::Case;
using test::expect_cases;
using test::Via;

// A bare clock timer as it is written: keys in the record's own order, absent optionals as null
// and not left out. Several rows below expect this one text, which shows that their different
// inputs read to the same record.
constexpr std::string_view TIMER_CLOCK =
    R"({"timer_type":"clock","duration_secs":null,"label":null,"started_at":null})";

// Each row holds a name, the input and the expected result, which is either the record written
// compactly or "error: " followed by the refusal. The refusals are spelled out in full, here and
// in the tables below, so rewording one in a reader means changing rows in many tables.
TEST(ReadingRules, timer_payload) {
    // timer_type is the only required key and its text is free, so "lap" is kept. An object may
    // omit the three optionals but an array may not: two values are refused with length 2, and a
    // fifth value is refused too. duration_secs is a u32, so 4294967295 passes and 4294967296 does
    // not, while started_at is a u64 and holds 1765862400123. A number with a point or an exponent
    // counts as floating point even when it is whole, which is why 1.7e12 is refused for
    // started_at.
    constexpr Case cases[] = {
        {"only timer_type", R"({"timer_type":"clock"})", TIMER_CLOCK},
        {"null optionals read as absent", R"({"timer_type":"clock","label":null,"started_at":null})",
         TIMER_CLOCK},
        {"four-value array", R"(["clock",null,null,null])", TIMER_CLOCK},
        {"any kind is kept", R"({"timer_type":"lap"})",
         R"({"timer_type":"lap","duration_secs":null,"label":null,"started_at":null})"},
        {"millisecond start time kept", R"({"timer_type":"countup","started_at":1765862400123})",
         R"({"timer_type":"countup","duration_secs":null,"label":null,"started_at":1765862400123})"},
        {"largest u32 duration", R"({"timer_type":"countdown","duration_secs":4294967295})",
         R"({"timer_type":"countdown","duration_secs":4294967295,"label":null,"started_at":null})"},
        {"unknown key skipped", R"({"timer_type":"clock","extra":{"deep":[[[1]]]},"nothing":null})",
         TIMER_CLOCK},
        {"empty object", R"({})", "error: missing field `timer_type`"},
        {"duration past u32", R"({"timer_type":"countdown","duration_secs":4294967296})",
         "error: invalid value: integer `4294967296`, expected u32"},
        {"negative duration", R"({"timer_type":"countdown","duration_secs":-5})",
         "error: invalid value: integer `-5`, expected u32"},
        {"negative start", R"({"timer_type":"countup","started_at":-1})",
         "error: invalid value: integer `-1`, expected u64"},
        {"fractional start", R"({"timer_type":"countup","started_at":1.5})",
         "error: invalid type: floating point `1.5`, expected u64"},
        {"start with exponent", R"({"timer_type":"countup","started_at":1.7e12})",
         "error: invalid type: floating point `1700000000000.0`, expected u64"},
        {"two-value array", R"(["clock",null])",
         "error: invalid length 2, expected struct TimerData with 4 elements"},
        {"five-value array", R"(["clock",null,null,null,null])",
         "error: invalid length 5, expected fewer elements in array"},
        {"null payload", R"(null)", "error: invalid type: null, expected struct TimerData"},
        {"string kind as number", R"({"timer_type":3})",
         "error: invalid type: integer `3`, expected a string"},
    };
    expect_cases<TimerData>(cases);
}

// The shortest song slide as written: the inputs give six keys and sixteen come out. slide_index
// and total_slides stay integers, and the optionals that were not given appear as null.
constexpr std::string_view SONG_MINIMAL_WRITTEN =
    R"({"song_id":"s1","title":"Grace","author":null,"section_label":"","section_id":null,"lines":[],)"
    R"("slide_index":0,"total_slides":1,"line_start":null,"style":null,"font":null,"font_size":null,)"
    R"("font_weight":null,"color":null,"background":null,"lt_template_id":null})";

// Unlike TimerData, this record has an array form that may stop early. Once total_slides, the
// eighth value, is there, the remaining eight take their defaults. Fields added after it therefore
// have to be optional, or the short arrays in this table stop reading.
TEST(ReadingRules, song_slide_payload) {
    // The length named in a refusal is the place where a required value was missed, which need not
    // be the length of the input. Four values fill song_id, title, author and section_label.
    // section_id may be absent, so reading goes on to lines at index 5 and the refusal says length
    // 5. Three values already fail at section_label, index 3, and the refusal says 3.
    constexpr Case cases[] = {
        {"six required keys",
         R"({"song_id":"s1","title":"Grace","section_label":"","lines":[],"slide_index":0,"total_slides":1})",
         SONG_MINIMAL_WRITTEN},
        {"eight-value array", R"(["s1","Grace",null,"",null,[],0,1])", SONG_MINIMAL_WRITTEN},
        {"background null",
         R"({"song_id":"s1","title":"Grace","section_label":"","lines":[],"slide_index":0,"total_slides":1,"background":null})",
         SONG_MINIMAL_WRITTEN},
        {"None background kept as the variant",
         R"({"song_id":"s","title":"t","section_label":"","lines":["a"],"slide_index":0,"total_slides":1,"background":{"type":"None"}})",
         R"({"song_id":"s","title":"t","author":null,"section_label":"","section_id":null,"lines":["a"],"slide_index":0,)"
         R"("total_slides":1,"line_start":null,"style":null,"font":null,"font_size":null,"font_weight":null,"color":null,)"
         R"("background":{"type":"None"},"lt_template_id":null})"},
        {"whole font size reads as float",
         R"({"song_id":"s","title":"t","section_label":"","lines":[],"slide_index":0,"total_slides":1,"font_size":36})",
         R"({"song_id":"s","title":"t","author":null,"section_label":"","section_id":null,"lines":[],"slide_index":0,)"
         R"("total_slides":1,"line_start":null,"style":null,"font":null,"font_size":36.0,"font_weight":null,"color":null,)"
         R"("background":null,"lt_template_id":null})"},
        {"no lines", R"({"song_id":"s","title":"t","section_label":"","slide_index":0,"total_slides":1})",
         "error: missing field `lines`"},
        {"no title and no lines", R"({"song_id":"s","section_label":"","slide_index":0,"total_slides":1})",
         "error: missing field `title`"},
        {"camel-case keys are not aliases",
         R"({"songId":"s","title":"t","section_label":"","lines":[],"slide_index":0,"total_slides":1})",
         "error: missing field `song_id`"},
        {"negative slide index",
         R"({"song_id":"s","title":"t","section_label":"","lines":[],"slide_index":-1,"total_slides":1})",
         "error: invalid value: integer `-1`, expected u32"},
        {"slide index written with a fraction",
         R"({"song_id":"s","title":"t","section_label":"","lines":[],"slide_index":1.0,"total_slides":1})",
         "error: invalid type: floating point `1.0`, expected u32"},
        {"lines null",
         R"({"song_id":"s","title":"t","section_label":"","lines":null,"slide_index":0,"total_slides":1})",
         "error: invalid type: null, expected a sequence"},
        {"four-value array needs section_id's successor", R"(["s","t",null,""])",
         "error: invalid length 5, expected struct SongSlideData with 16 elements"},
        {"three-value array", R"(["s","t",null])",
         "error: invalid length 3, expected struct SongSlideData with 16 elements"},
    };
    // A null background means that the slide has none of its own, while {"type":"None"} is a value
    // and is written back as one, so the two must not be merged. font_size is a floating point
    // field and takes 36 as 36.0, but the reverse does not hold: slide_index refuses 1.0. When
    // title and lines are both missing, the refusal names title, the earlier field.
    expect_cases<SongSlideData>(cases);
}

// The spelling is mixed on purpose of the format and has to stay so: the background keys after the
// first are in camelCase, while header_enabled and header_height_pct are in snake_case. Nineteen
// keys come out of the four that are given.
constexpr std::string_view SLIDE_MINIMAL_WRITTEN =
    R"({"presentation_id":"p","presentation_name":"Deck","slide_index":0,"slide_count":1,"background":null,)"
    R"("backgroundColor":null,"backgroundImage":null,"backgroundVideo":null,"backgroundVideoLoop":null,)"
    R"("backgroundVideoMuted":null,"header_enabled":null,"header_height_pct":null,"header":null,"body":null,)"
    R"("elements":[],"theme":null,"notes":null,"section":null,"transition":null})";

// CustomSlideData and CustomSlide spell the header settings differently. Here header_enabled is
// the key and headerEnabled is skipped as unknown; in CustomSlide headerEnabled is the key and
// header_enabled its second form. A header setting copied over under its camelCase key is thus
// dropped without a refusal.
TEST(ReadingRules, custom_slide_payload) {
    // A default fills a missing key, never a null one: absent elements read as an empty list and
    // null elements are refused, whereas header is optional and takes null. A key and its second
    // form share one slot, so background_video_muted next to backgroundVideoMuted is a duplicate,
    // reported under the main key, and neither value wins.
    constexpr Case cases[] = {
        {"four required keys",
         R"({"presentation_id":"p","presentation_name":"Deck","slide_index":0,"slide_count":1})",
         SLIDE_MINIMAL_WRITTEN},
        {"four-value array", R"(["p","Deck",0,1])", SLIDE_MINIMAL_WRITTEN},
        {"camel-case header keys are skipped",
         R"({"presentation_id":"p","presentation_name":"Deck","slide_index":0,"slide_count":1,"headerEnabled":true,"headerHeightPct":20,"id":"x","groupId":"g","masterRef":"m"})",
         SLIDE_MINIMAL_WRITTEN},
        {"null header",
         R"({"presentation_id":"p","presentation_name":"Deck","slide_index":0,"slide_count":1,"header":null})",
         SLIDE_MINIMAL_WRITTEN},
        {"alias written under the main key",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"background_color":"#123456","header_height_pct":20})",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"background":null,)"
         R"("backgroundColor":"#123456","backgroundImage":null,"backgroundVideo":null,"backgroundVideoLoop":null,)"
         R"("backgroundVideoMuted":null,"header_enabled":null,"header_height_pct":20.0,"header":null,"body":null,)"
         R"("elements":[],"theme":null,"notes":null,"section":null,"transition":null})"},
        {"free background kept, keys sorted",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"background":{"value":"#fff","type":"color"},"theme":"plain"})",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,)"
         R"("background":{"type":"color","value":"#fff"},"backgroundColor":null,"backgroundImage":null,)"
         R"("backgroundVideo":null,"backgroundVideoLoop":null,"backgroundVideoMuted":null,"header_enabled":null,)"
         R"("header_height_pct":null,"header":null,"body":null,"elements":[],"theme":"plain","notes":null,)"
         R"("section":null,"transition":null})"},
        {"header as a seven-value array",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"header":["Hi",40,"Arial","#fff",true,false,"left"]})",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"background":null,)"
         R"("backgroundColor":null,"backgroundImage":null,"backgroundVideo":null,"backgroundVideoLoop":null,)"
         R"("backgroundVideoMuted":null,"header_enabled":null,"header_height_pct":null,)"
         R"("header":{"text":"Hi","font_size":40.0,"font_family":"Arial","color":"#fff","bold":true,"italic":false,"align":"left"},)"
         R"("body":null,"elements":[],"theme":null,"notes":null,"section":null,"transition":null})"},
        {"key and alias together",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"background_video_muted":true,"backgroundVideoMuted":false})",
         "error: duplicate field `backgroundVideoMuted`"},
        {"header with only text",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"header":{"text":"x"}})",
         "error: missing field `font_size`"},
        {"header with six values",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"header":["Hi",40,"Arial","#fff",true,false]})",
         "error: invalid length 6, expected struct CustomSlideZone with 7 elements"},
        {"header of the wrong kind",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"header":42})",
         "error: invalid type: integer `42`, expected struct CustomSlideZone"},
        {"null elements",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"elements":null})",
         "error: invalid type: null, expected a sequence"},
        {"negative slide index",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":-1,"slide_count":1})",
         "error: invalid value: integer `-1`, expected u32"},
        {"slide index as text",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":"1","slide_count":1})",
         "error: invalid type: string \"1\", expected u32"},
        {"three-value array", R"(["p","D",0])",
         "error: invalid length 3, expected struct CustomSlideData with 19 elements"},
        {"twenty-value array",
         R"(["p","D",0,1,null,null,null,null,null,null,null,null,null,null,[],null,null,null,null,null])",
         "error: invalid length 20, expected fewer elements in array"},
        {"bad element fails the slide",
         R"({"presentation_id":"p","presentation_name":"D","slide_index":0,"slide_count":1,"elements":[{"id":"e","kind":"text","x":0,"y":0,"w":1,"h":1,"z_index":1.5}]})",
         "error: invalid type: floating point `1.5`, expected i32"},
    };
    // In the twenty-value row the empty list stands fifteenth, in the place of elements, so the
    // surplus twentieth value is the only thing wrong with it. A refusal from deep inside, such as
    // z_index 1.5 in an element or a header with six of its seven values, becomes the refusal of
    // the whole slide, with nothing added about where it arose.
    expect_cases<CustomSlideData>(cases);
}

// Forty keys written from seven given ones. The position and size are f64, so 1 comes out as 1.0,
// while z_index is an i32 and stays -2. An absent content is written as a string, where the other
// absent fields become null.
constexpr std::string_view ELEMENT_MINIMAL_WRITTEN =
    R"({"id":"e","kind":"chart","x":1.0,"y":2.5,"w":3.0,"h":4.0,"z_index":-2,"rotation":null,"flipX":null,)"
    R"("flipY":null,"entrance":null,"content":"","font_size":null,"font_family":null,"color":null,"align":null,)"
    R"("v_align":null,"bold":null,"italic":null,"opacity":null,"locked":null,"shadow":null,"shadow_color":null,)"
    R"("groupId":null,"loop":null,"muted":null,"role":null,"autoSize":null,"shape":null,"fillColor":null,)"
    R"("strokeColor":null,"strokeWidth":null,"borderRadius":null,"objectFit":null,"objectPosition":null,)"
    R"("filter":null,"filterValue":null,"border":null,"name":null,"hidden":null})";

TEST(ReadingRules, slide_element) {
    // Second forms are read but not written: group_id comes out as groupId, loop_video as loop and
    // fill_color as fillColor, so a saved element has one spelling. A null content stays null and
    // does not take the default of an absent one. kind is free text, as "chart" shows. z_index
    // ends at 2147483647, so 2147483648 is refused as out of range, and 2.0 is refused for its
    // form although it is whole.
    constexpr Case cases[] = {
        {"seven required keys", R"({"id":"e","kind":"chart","x":1,"y":2.5,"w":3,"h":4,"z_index":-2})",
         ELEMENT_MINIMAL_WRITTEN},
        {"seven-value array", R"(["e","chart",1,2.5,3,4,-2])", ELEMENT_MINIMAL_WRITTEN},
        {"aliases written under the main keys",
         R"({"id":"e","kind":"shape","x":0,"y":0,"w":1,"h":1,"z_index":0,"group_id":"g","loop_video":false,"fill_color":"#fff","content":null,"name":"Box","hidden":true})",
         R"({"id":"e","kind":"shape","x":0.0,"y":0.0,"w":1.0,"h":1.0,"z_index":0,"rotation":null,"flipX":null,)"
         R"("flipY":null,"entrance":null,"content":null,"font_size":null,"font_family":null,"color":null,"align":null,)"
         R"("v_align":null,"bold":null,"italic":null,"opacity":null,"locked":null,"shadow":null,"shadow_color":null,)"
         R"("groupId":"g","loop":false,"muted":null,"role":null,"autoSize":null,"shape":null,"fillColor":"#fff",)"
         R"("strokeColor":null,"strokeWidth":null,"borderRadius":null,"objectFit":null,"objectPosition":null,)"
         R"("filter":null,"filterValue":null,"border":null,"name":"Box","hidden":true})"},
        {"loop with its alias",
         R"({"id":"e","kind":"video","x":0,"y":0,"w":1,"h":1,"z_index":0,"loop":true,"loop_video":false})",
         "error: duplicate field `loop`"},
        {"no z_index", R"({"id":"e","kind":"text","x":0,"y":0,"w":1,"h":1})",
         "error: missing field `z_index`"},
        {"no kind and no z_index", R"({"id":"e","x":0,"y":0,"w":1,"h":1})", "error: missing field `kind`"},
        {"z_index written as 2.0", R"({"id":"e","kind":"text","x":0,"y":0,"w":1,"h":1,"z_index":2.0})",
         "error: invalid type: floating point `2.0`, expected i32"},
        {"z_index past i32", R"({"id":"e","kind":"text","x":0,"y":0,"w":1,"h":1,"z_index":2147483648})",
         "error: invalid value: integer `2147483648`, expected i32"},
        {"null x", R"({"id":"e","kind":"text","x":null,"y":0,"w":1,"h":1,"z_index":0})",
         "error: invalid type: null, expected f64"},
        {"six-value array", R"(["e","text",0,0,1,1])",
         "error: invalid length 6, expected struct SlideElement with 40 elements"},
    };
    // The array form may stop after z_index, the seventh value, which is also the last required
    // one. With six values the missing place is index 6, hence length 6 in the refusal. With kind
    // and z_index both missing from an object, kind is named, as it comes first in the record.
    expect_cases<SlideElement>(cases);
}

// The defaults differ from those of CustomSlideData: an absent backgroundColor is written as a
// string here and as null there, and elements must be given here but may be missing there. Code
// that turns one record into the other cannot count on equal defaults.
constexpr std::string_view CUSTOM_SLIDE_MINIMAL_WRITTEN =
    R"({"id":"s","background":null,"backgroundColor":"","backgroundImage":null,"backgroundVideo":null,)"
    R"("backgroundVideoLoop":null,"backgroundVideoMuted":null,"elements":[],"notes":null,"groupId":null,)"
    R"("headerEnabled":null,"headerHeightPct":null,"header":null,"body":null,"masterRef":null,"section":null,)"
    R"("transition":null})";

TEST(ReadingRules, custom_slide) {
    // masterRef has no second form, so master_ref is skipped and masterRef stays null, although
    // group_id beside it is taken as groupId. background, transition and an element's content are
    // free values: they have no fixed keys or types, so the numbers 400, 3 and 42 stay integers,
    // and what changes is the order of keys, which come back sorted. The typed fields around them
    // still follow their types, so the element's x of 0 is written as 0.0.
    constexpr Case cases[] = {
        {"id and empty elements", R"({"id":"s","elements":[]})", CUSTOM_SLIDE_MINIMAL_WRITTEN},
        {"snake_case second forms, a snake masterRef ignored",
         R"({"id":"s","elements":[],"background_color":"#000","header_enabled":false,"header_height_pct":35,)"
         R"("background_video_loop":true,"group_id":"g","master_ref":"m","header":null})",
         R"({"id":"s","background":null,"backgroundColor":"#000","backgroundImage":null,"backgroundVideo":null,)"
         R"("backgroundVideoLoop":true,"backgroundVideoMuted":null,"elements":[],"notes":null,"groupId":"g",)"
         R"("headerEnabled":false,"headerHeightPct":35.0,"header":null,"body":null,"masterRef":null,"section":null,)"
         R"("transition":null})"},
        {"free values come back with sorted keys",
         R"({"id":"s","elements":[],"transition":{"type":"fade","duration":400},"background":{"value":"#fff","type":"color"}})",
         R"({"id":"s","background":{"type":"color","value":"#fff"},"backgroundColor":"","backgroundImage":null,)"
         R"("backgroundVideo":null,"backgroundVideoLoop":null,"backgroundVideoMuted":null,"elements":[],"notes":null,)"
         R"("groupId":null,"headerEnabled":null,"headerHeightPct":null,"header":null,"body":null,"masterRef":null,)"
         R"("section":null,"transition":{"duration":400,"type":"fade"}})"},
        // The front end's types of these values describe what the console writes; the core
        // still keeps a value of any other shape as it came.
        {"a background and a content of shapes the console never writes",
         R"({"id":"s","elements":[{"id":"e","kind":"text","x":0,"y":0,"w":1,"h":1,"z_index":0,"content":[42]}],)"
         R"("background":{"type":"plasma","speed":3}})",
         R"({"id":"s","background":{"speed":3,"type":"plasma"},"backgroundColor":"","backgroundImage":null,)"
         R"("backgroundVideo":null,"backgroundVideoLoop":null,"backgroundVideoMuted":null,"elements":[{"id":"e",)"
         R"("kind":"text","x":0.0,"y":0.0,"w":1.0,"h":1.0,"z_index":0,"rotation":null,"flipX":null,"flipY":null,)"
         R"("entrance":null,"content":[42],"font_size":null,"font_family":null,"color":null,"align":null,)"
         R"("v_align":null,"bold":null,"italic":null,"opacity":null,"locked":null,"shadow":null,"shadow_color":null,)"
         R"("groupId":null,"loop":null,"muted":null,"role":null,"autoSize":null,"shape":null,"fillColor":null,)"
         R"("strokeColor":null,"strokeWidth":null,"borderRadius":null,"objectFit":null,"objectPosition":null,)"
         R"("filter":null,"filterValue":null,"border":null,"name":null,"hidden":null}],"notes":null,"groupId":null,)"
         R"("headerEnabled":null,"headerHeightPct":null,"header":null,"body":null,"masterRef":null,"section":null,)"
         R"("transition":null})"},
        {"both forms of one key", R"({"id":"s","elements":[],"headerEnabled":true,"header_enabled":false})",
         "error: duplicate field `headerEnabled`"},
        {"no id and no elements", R"({})", "error: missing field `id`"},
        {"no elements", R"({"id":"s"})", "error: missing field `elements`"},
        {"null elements", R"({"id":"s","elements":null})", "error: invalid type: null, expected a sequence"},
        {"a header without align",
         R"({"id":"s","elements":[],"header":{"text":"t","font_size":1,"font_family":"f","color":"c","bold":true,"italic":false}})",
         "error: missing field `align`"},
    };
    // An empty object lacks both required keys and is refused for id, the first of them. Accepting
    // both headerEnabled and header_enabled would mean choosing between true and false, so the
    // pair is refused even though each is valid alone.
    expect_cases<CustomSlide>(cases);
}

TEST(ReadingRules, custom_presentation_and_template) {
    // updated_at is no key of CustomPresentation: it is skipped, and a stored deck read as this
    // type and written again has lost it. The two bad versions are refused in different words
    // because they fail at different steps: -1 is an integer outside u32, an invalid value, while
    // 2.5 is not an integer at all, an invalid type. The theme is a free value, so even a
    // background of 7 inside it is kept.
    constexpr Case decks[] = {
        {"a deck without version, theme and masters", R"({"id":"p","name":"","slides":[],"updated_at":5})",
         R"({"id":"p","name":"","slides":[],"version":null,"theme":null,"masters":null})"},
        {"version 2", R"({"id":"p","name":"n","slides":[],"version":2})",
         R"({"id":"p","name":"n","slides":[],"version":2,"theme":null,"masters":null})"},
        {"a theme of a shape the console never writes",
         R"({"id":"p","name":"n","slides":[],"theme":{"paragraphStyles":{"Body":{"font_size":32}},"background":7}})",
         R"({"id":"p","name":"n","slides":[],"version":null,)"
         R"("theme":{"background":7,"paragraphStyles":{"Body":{"font_size":32}}},"masters":null})"},
        {"version -1", R"({"id":"p","name":"n","slides":[],"version":-1})",
         "error: invalid value: integer `-1`, expected u32"},
        {"version 2.5", R"({"id":"p","name":"n","slides":[],"version":2.5})",
         "error: invalid type: floating point `2.5`, expected u32"},
        {"no slides", R"({"id":"p","name":"n"})", "error: missing field `slides`"},
    };
    expect_cases<CustomPresentation>(decks);
    // slide and slides may both be absent. The second row gives neither and is refused for
    // created_at alone, although slides is written ahead of it. category and created_at have no
    // default, and created_at is a u64, so it has no room for a negative time.
    constexpr Case templates[] = {
        {"empty slides and no slide", R"({"id":"t","name":"n","category":"c","slides":[],"created_at":1})",
         R"({"id":"t","name":"n","category":"c","slide":null,"slides":[],"created_at":1})"},
        {"no created_at", R"({"id":"t","name":"n","category":"c"})", "error: missing field `created_at`"},
        {"no category", R"({"id":"t","name":"n","created_at":1})", "error: missing field `category`"},
        {"negative created_at", R"({"id":"t","name":"n","category":"c","created_at":-1})",
         "error: invalid value: integer `-1`, expected u64"},
    };
    expect_cases<SlideTemplate>(templates);
}

// Decks as each of their writers stores them: the editor (camelCase theme styles, a
// paragraph style list), an AI deck plan (snake_case styles, a gradient background), the
// brand kit over an editor theme (both spellings in one style), a PowerPoint import (no
// theme, a picture background, no text) and keys no writer of today knows. Each loads
// from its stored text and saves back with its theme, background and element content key
// for key, and the saved text loads to the same deck.
struct StoredDeckShape {
    // Used only in the trace, to tell which row a failure belongs to.
    std::string_view name;
    // This and the next two members are pieces of JSON text pasted into a larger one, so each has
    // to be a complete JSON value by itself: null without quotes for no theme, and a plain text
    // content with its own quotes inside the raw string.
    std::string_view theme;
    std::string_view background;
    std::string_view content;
};

// The brand kit row has fontFamily and font_family in one titleStyle. In a typed record a key and
// its second form together are refused as a duplicate; a theme is a free value, so both must come
// through untouched. The last row, with motion, tracking and playbackRate, guards the same rule
// for keys yet to come: a theme read into a fixed set of keys would drop them at the next save.
constexpr StoredDeckShape STORED_DECK_SHAPES[] = {
    {"the editor's theme",
     R"({"id":"t","name":"Default","defaultFontFamily":"Arial","defaultFontSize":32,)"
     R"("titleStyle":{"fontFamily":"Arial","fontSize":60,"color":"#ffffff","bold":true},)"
     R"("bodyStyle":{"fontFamily":"Arial","fontSize":32,"color":"#ffffff"},"textColor":"#ffffff",)"
     R"("accentColor":"#f59e0b","background":{"type":"color","value":"#1a1a2e"},)"
     R"("paragraphStyles":[{"id":"quote","name":"Quote","fontFamily":"Georgia","italic":true,"indent":"1.2em"}]})",
     R"({"type":"color","value":"#1a1a2e"})",
     R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Grace",)"
     R"("marks":[{"type":"bold"},{"type":"textStyle","attrs":{"color":"#f59e0b"}}]}]}]})"},
    {"an AI deck plan's theme",
     R"({"id":"t","name":"Midnight Amber","defaultFontFamily":"Arial","defaultFontSize":34,)"
     R"("titleStyle":{"font_family":"Arial","font_size":60,"color":"#ffffff","bold":true},)"
     R"("bodyStyle":{"font_family":"Arial","font_size":34,"color":"#ffffff"},"textColor":"#ffffff",)"
     R"("accentColor":"#f59e0b","background":{"type":"gradient","from":"#111827","to":"#1a1a2e","angle":135}})",
     R"({"type":"gradient","from":"#111827","to":"#1a1a2e","angle":135})",
     R"({"type":"doc","content":[{"type":"paragraph"}]})"},
    {"the brand kit over the editor's theme",
     R"({"id":"t","name":"Kit","titleStyle":{"fontFamily":"Arial","fontSize":60,"font_family":"Inter","color":"#eeeeee"},)"
     R"("bodyStyle":{"font_family":"Inter","color":"#eeeeee"},"background":{"type":"color","value":"#000000"}})",
     R"({"type":"color","value":"#000000"})", R"("Plain words")"},
    {"a PowerPoint import", "null", R"({"type":"image","value":"C:/decks/slide1.png","objectFit":"contain"})",
     R"("")"},
    {"keys no writer knows",
     R"({"id":"t","name":"Future","motion":{"speed":2},"titleStyle":{"fontFamily":"Arial","tracking":0.5}})",
     R"({"type":"video","value":"intro.mp4","loop":true,"muted":false,"playbackRate":0.5})",
     R"({"type":"doc","version":3,"content":[{"type":"callout","attrs":{"tone":"info"}}]})"},
};

TEST(ReadingRules, stored_deck_shapes_keep_every_key) {
    for (auto const& shape : STORED_DECK_SHAPES) {
        SCOPED_TRACE(shape.name);
        // Builds one stored deck around the row: a slide with a background and a single text
        // element holding the content. The surrounding keys are the same in each round, so a
        // failure points to the theme, background or content of that row.
        std::string const text =
            std::string(R"({"id":"d","name":"n","version":2,"theme":)") + std::string(shape.theme) +
            R"(,"masters":null,"slides":[{"id":"s","background":)" + std::string(shape.background) +
            R"(,"elements":[{"id":"e","kind":"text","x":10,"y":10,"w":80,"h":20,"z_index":1,"content":)" +
            std::string(shape.content) + R"(}]}],"updated_at":7})";
        // Read straight from text, the way a stored deck is loaded. If this fails, the ASSERT
        // leaves the whole test, so the shapes further down are not tried in that run.
        auto const stored = json::from_text<PresentationDocument>(text);
        ASSERT_TRUE(stored.ok()) << stored.error().message;
        // The same text read without any record type serves as the measure, because it still has
        // every key that the typed reader could have dropped.
        auto const original = json::parse(text);
        ASSERT_TRUE(original.ok());
        Json const saved = json::to_value(*stored);
        // Trees are compared here, not texts, and only in the three free places. The typed parts
        // may rightly differ from the input: x is given as 10 and written as 10.0, and absent
        // optionals are added as null.
        EXPECT_EQ(saved["theme"], (*original)["theme"]);
        EXPECT_EQ(saved["slides"][0]["background"], (*original)["slides"][0]["background"]);
        EXPECT_EQ(saved["slides"][0]["elements"][0]["content"],
                  (*original)["slides"][0]["elements"][0]["content"]);
        // The second lap goes through the pretty text, so that what was saved is itself shown to
        // load.
        auto const again = json::from_text<PresentationDocument>(json::to_pretty(*stored));
        ASSERT_TRUE(again.ok()) << again.error().message;
        // Comparing the compact texts covers the whole document, including the typed fields that
        // the three checks above leave out.
        EXPECT_EQ(json::to_compact(*again), json::to_compact(*stored));
    }
}

// The fifteen fields of a zone when only id and item are given. The defaults are not all zero:
// opacity is 1.0 and fit is "cover", while position, size and z start from 0. The nested timer is
// written with its own null optionals, although the input gave only its timer_type.
constexpr std::string_view ZONE_DEFAULTS_WRITTEN =
    R"({"id":"z","item":{"type":"Timer","data":{"timer_type":"clock","duration_secs":null,"label":null,"started_at":null}},)"
    R"("source":null,"target_id":null,"x":0.0,"y":0.0,"w":0.0,"h":0.0,"fit":"cover","opacity":1.0,"z":0,)"
    R"("muted":null,"label":null,"font_size":null,"font_family":null})";

// The zone's item in the cases below.
#define ZONE_ITEM R"("item":{"type":"Timer","data":{"timer_type":"clock"}})"

TEST(ReadingRules, scene_zone) {
    // ZONE_ITEM is a macro because neighbouring string literals are joined by the compiler, which
    // a string_view constant could not take part in. The first row joins {"id":"z", with the item
    // and a closing brace into one object. Each raw string therefore has to end right before the
    // macro and open again after it, with the comma in the later piece.
    constexpr Case cases[] = {
        {"id and item only", R"({"id":"z",)" ZONE_ITEM "}", ZONE_DEFAULTS_WRITTEN},
        {"two-value array", R"(["z",{"type":"Timer","data":{"timer_type":"clock"}}])", ZONE_DEFAULTS_WRITTEN},
        {"null source", R"({"id":"z",)" ZONE_ITEM R"(,"source":null})", ZONE_DEFAULTS_WRITTEN},
        {"aliases and whole numbers",
         R"({"id":"z",)" ZONE_ITEM R"(,"fontSize":48,"fontFamily":"Georgia","x":1,"opacity":0,"z":-7})",
         R"({"id":"z","item":{"type":"Timer","data":{"timer_type":"clock","duration_secs":null,"label":null,"started_at":null}},)"
         R"("source":null,"target_id":null,"x":1.0,"y":0.0,"w":0.0,"h":0.0,"fit":"cover","opacity":0.0,"z":-7,)"
         R"("muted":null,"label":null,"font_size":48.0,"font_family":"Georgia"})"},
        {"source with further keys",
         R"({"id":"z",)" ZONE_ITEM R"(,"source":{"item":{"x":1},"type":"camera"}})",
         R"({"id":"z","item":{"type":"Timer","data":{"timer_type":"clock","duration_secs":null,"label":null,"started_at":null}},)"
         R"("source":{"type":"camera"},"target_id":null,"x":0.0,"y":0.0,"w":0.0,"h":0.0,"fit":"cover","opacity":1.0,"z":0,)"
         R"("muted":null,"label":null,"font_size":null,"font_family":null})"},
        {"source as a one-value array", R"({"id":"z",)" ZONE_ITEM R"(,"source":["slide"]})",
         R"({"id":"z","item":{"type":"Timer","data":{"timer_type":"clock","duration_secs":null,"label":null,"started_at":null}},)"
         R"("source":{"type":"slide"},"target_id":null,"x":0.0,"y":0.0,"w":0.0,"h":0.0,"fit":"cover","opacity":1.0,"z":0,)"
         R"("muted":null,"label":null,"font_size":null,"font_family":null})"},
        {"empty object", R"({})", "error: missing field `id`"},
        {"only id", R"({"id":"z","source":{"type":"camera"}})", "error: missing field `item`"},
        {"font_size with its alias", R"({"id":"z",)" ZONE_ITEM R"(,"font_size":40,"fontSize":48})",
         "error: duplicate field `font_size`"},
        {"null opacity", R"({"id":"z",)" ZONE_ITEM R"(,"opacity":null})",
         "error: invalid type: null, expected f32"},
        {"null fit", R"({"id":"z",)" ZONE_ITEM R"(,"fit":null})",
         "error: invalid type: null, expected a string"},
        {"fractional z", R"({"id":"z",)" ZONE_ITEM R"(,"z":1.5})",
         "error: invalid type: floating point `1.5`, expected i32"},
        {"z past i32", R"({"id":"z",)" ZONE_ITEM R"(,"z":2147483648})",
         "error: invalid value: integer `2147483648`, expected i32"},
        {"bare string source", R"({"id":"z",)" ZONE_ITEM R"(,"source":"camera"})",
         "error: invalid type: string \"camera\", expected internally tagged enum SceneZoneSource"},
        {"source tag in capitals", R"({"id":"z",)" ZONE_ITEM R"(,"source":{"type":"Camera"}})",
         "error: unknown variant `Camera`, expected one of `item`, `verse`, `camera`, `timer`, `song`, "
         "`media`, `slide`"},
        {"source without tag", R"({"id":"z",)" ZONE_ITEM R"(,"source":{"kind":"camera"}})",
         "error: missing field `type`"},
        {"source as an empty array", R"({"id":"z",)" ZONE_ITEM R"(,"source":[]})",
         "error: missing field `type`"},
        {"source array with a second element", R"({"id":"z",)" ZONE_ITEM R"(,"source":["camera","x"]})",
         "error: invalid length 1, expected 0 elements in sequence"},
        {"source tag not a string", R"({"id":"z",)" ZONE_ITEM R"(,"source":{"type":1}})",
         "error: invalid type: integer `1`, expected variant identifier"},
        {"one-value array", R"(["z"])",
         "error: invalid length 1, expected struct SceneZone with 15 elements"},
        {"sixteen-value array",
         R"(["z",{"type":"Timer","data":{"timer_type":"clock"}},null,null,0,0,0,0,"cover",1,0,null,null,null,null,null])",
         "error: invalid length 16, expected fewer elements in array"},
        {"wrong kind", R"(7)", "error: invalid type: integer `7`, expected struct SceneZone"},
    };
    // A given zero is not an absent value: opacity 0 is written as 0.0 and not as the default 1.0.
    // fit and opacity have defaults but are not optional, so null is refused for both, while
    // source takes null. A source keeps nothing but its type, so a further key is dropped in the
    // object form, yet a second element in the array form is refused. The length 1 in that refusal
    // counts what follows the tag, where 0 is expected.
    expect_cases<SceneZone>(cases);
}

TEST(ReadingRules, scene_composition) {
    // None of the three fields has a default, so an empty list of zones must be written out and a
    // missing or null one is refused. sceneId is read as a second form of scene_id. Given together
    // they are a duplicate even though the values "a" and "b" differ, so it cannot happen that one
    // silently replaces the other.
    constexpr Case cases[] = {
        {"no zones", R"({"scene_id":"s1","name":"Sunday","zones":[]})",
         R"({"scene_id":"s1","name":"Sunday","zones":[]})"},
        {"sceneId alias", R"({"sceneId":"s1","name":"Sunday","zones":[]})",
         R"({"scene_id":"s1","name":"Sunday","zones":[]})"},
        {"three-value array", R"(["s1","Sunday",[]])", R"({"scene_id":"s1","name":"Sunday","zones":[]})"},
        {"key and alias", R"({"sceneId":"a","scene_id":"b","name":"n","zones":[]})",
         "error: duplicate field `scene_id`"},
        {"empty object", R"({})", "error: missing field `scene_id`"},
        {"no name", R"({"scene_id":"s","zones":[]})", "error: missing field `name`"},
        {"no zones key", R"({"scene_id":"s","name":"n"})", "error: missing field `zones`"},
        {"zones null", R"({"scene_id":"s","name":"n","zones":null})",
         "error: invalid type: null, expected a sequence"},
        {"two-value array", R"(["s","n"])",
         "error: invalid length 2, expected struct SceneCompositionData with 3 elements"},
        {"a string", R"("s")", "error: invalid type: string \"s\", expected struct SceneCompositionData"},
        {"a failing zone fails the composition", R"({"scene_id":"s","name":"n","zones":[{"id":"z"}]})",
         "error: missing field `item`"},
    };
    // One bad zone refuses the whole composition; it is not skipped, so a scene cannot come up
    // with a zone quietly missing. The refusal names item, the zone's field, without saying which
    // zone it was.
    expect_cases<SceneCompositionData>(cases);
}

// Shared by the envelope table and by the table read straight from text at the end, so both ways
// of reading are held to the same written form. A countdown without a duration is accepted: the
// reader does not tie duration_secs to the kind of timer.
constexpr std::string_view TIMER_ITEM_WRITTEN =
    R"({"type":"Timer","data":{"timer_type":"countdown","duration_secs":null,"label":null,"started_at":null}})";

// The envelope is a type tag with the payload beside it under data. The rows separate faults of
// the envelope, which name DisplayItem or the tag, from faults of the payload, which the payload's
// own reader reports.
TEST(ReadingRules, display_item_envelope) {
    // The tag may also be an object with one key whose value is null, so {"Timer":null} equals
    // "Timer"; a second key or a value of 1 is refused. Tags match by exact case, and "timer" gets
    // the list of all known ones. Without either key the refusal names type, not data, because the
    // tag is needed before a payload can be read at all.
    constexpr Case cases[] = {
        {"plain object", R"({"type":"Timer","data":{"timer_type":"countdown"}})", TIMER_ITEM_WRITTEN},
        {"data before type", R"({"data":{"timer_type":"countdown"},"type":"Timer"})", TIMER_ITEM_WRITTEN},
        {"extra keys around",
         R"({"revision":3,"data":{"timer_type":"countdown"},"x":[1],"type":"Timer","z":null})",
         TIMER_ITEM_WRITTEN},
        {"tag as a one-key object", R"({"type":{"Timer":null},"data":{"timer_type":"countdown"}})",
         TIMER_ITEM_WRITTEN},
        {"two-value array", R"(["Timer",{"timer_type":"countdown"}])", TIMER_ITEM_WRITTEN},
        {"lower-case tag", R"({"type":"timer","data":{"timer_type":"countdown"}})",
         "error: unknown variant `timer`, expected one of `Verse`, `Media`, `Camera`, `CustomSlide`, "
         "`Timer`, `Song`, "
         "`SceneComposition`"},
        {"no data", R"({"type":"Song"})", "error: missing field `data`"},
        {"no type", R"({"data":{"timer_type":"countdown"}})", "error: missing field `type`"},
        {"neither key", R"({"other":1})", "error: missing field `type`"},
        {"a number", R"(42)",
         "error: invalid type: integer `42`, expected adjacently tagged enum DisplayItem"},
        {"a null", R"(null)", "error: invalid type: null, expected adjacently tagged enum DisplayItem"},
        {"tag of the wrong kind", R"({"type":42,"data":{}})",
         "error: invalid type: integer `42`, expected string or map"},
        {"tag object with two keys", R"({"type":{"Timer":null,"Song":null},"data":{}})",
         "error: invalid value: map, expected map with a single key"},
        {"tag object with a value", R"({"type":{"Timer":1},"data":{"timer_type":"countdown"}})",
         "error: invalid type: integer `1`, expected unit"},
        {"one-value array", R"(["Timer"])",
         "error: invalid length 1, expected adjacently tagged enum DisplayItem"},
        {"empty array", R"([])", "error: invalid length 0, expected adjacently tagged enum DisplayItem"},
        {"three-value array", R"(["Timer",{"timer_type":"countdown"},1])",
         "error: invalid length 3, expected fewer elements in array"},
        {"array tag not a string", R"([4,{"timer_type":"countdown"}])",
         "error: invalid type: integer `4`, expected variant identifier"},
        {"null timer payload", R"({"type":"Timer","data":null})",
         "error: invalid type: null, expected struct TimerData"},
        {"three-value timer payload", R"({"type":"Timer","data":["countdown",null,null]})",
         "error: invalid length 3, expected struct TimerData with 4 elements"},
    };
    // The array form is the tag followed by the payload and takes exactly two values. A wrong tag
    // is worded by form: 42 in an object is refused with "expected string or map", 4 in an array
    // with "expected variant identifier". A null payload is handed on and refused by TimerData, so
    // null does not stand for a timer with defaults.
    expect_cases<DisplayItem>(cases);
}

// Verse leaves absent optionals out when it is written, where most records here write them as
// null. The rows that pass verse_end or score as null expect this same text, so null and absent
// cannot be told apart after a save.
constexpr std::string_view VERSE_WRITTEN =
    R"({"book":"John","chapter":3,"verse":16,"text":"For God","version":"KJV"})";

TEST(ReadingRules, verse_and_camera) {
    // The array form needs all nine values: eight are refused even though the last ones could be
    // null, because their names, and not their places, may be left out. The number types differ
    // inside one record: chapter is an i32 and refuses 3.0, split_index is a u64 and refuses -1,
    // and score is floating point, so 1 becomes 1.0. A split_index of 0 is a real value and is
    // written.
    constexpr Case verse_cases[] = {
        {"five required keys", R"({"version":"KJV","text":"For God","verse":16,"chapter":3,"book":"John"})",
         VERSE_WRITTEN},
        {"null optionals are left out",
         R"({"book":"John","chapter":3,"verse":16,"verse_end":null,"text":"For God","version":"KJV","score":null})",
         VERSE_WRITTEN},
        {"nine-value array", R"(["John",3,16,null,"For God","KJV",null,null,null])", VERSE_WRITTEN},
        {"whole score reads as float",
         R"({"book":"John","chapter":3,"verse":16,"text":"For God","version":"KJV","score":1,"split_index":0})",
         R"({"book":"John","chapter":3,"verse":16,"text":"For God","version":"KJV","split_index":0,"score":1.0})"},
        {"chapter with a fraction", R"({"book":"J","chapter":3.0,"verse":1,"text":"t","version":"v"})",
         "error: invalid type: floating point `3.0`, expected i32"},
        {"chapter past i32", R"({"book":"J","chapter":2147483648,"verse":1,"text":"t","version":"v"})",
         "error: invalid value: integer `2147483648`, expected i32"},
        {"negative split index",
         R"({"book":"J","chapter":3,"verse":1,"text":"t","version":"v","split_index":-1})",
         "error: invalid value: integer `-1`, expected u64"},
        {"no chapter and no text", R"({"book":"J","verse":1,"version":"v"})",
         "error: missing field `chapter`"},
        {"eight-value array", R"(["John",3,16,null,"For God","KJV",null,null])",
         "error: invalid length 8, expected struct Verse with 9 elements"},
        {"a string", R"("John 3:16")", "error: invalid type: string \"John 3:16\", expected struct Verse"},
    };
    expect_cases<Verse>(verse_cases);

    // A transitionDuration of 0 must be written as 0.0: leaving it out as if it were absent would
    // lose the difference between no duration given and a duration of zero. Optionals that are
    // absent are left out, as the four-value array shows. The written order is the record's own,
    // so backdropColor moves behind transitionDuration whatever the input had.
    constexpr Case camera_cases[] = {
        {"console backdrop kept, zero duration kept",
         R"({"deviceId":"cam","opacity":1,"objectFit":"cover","mirrored":false,"backdropColor":"#000","transitionDuration":0})",
         R"({"deviceId":"cam","opacity":1.0,"objectFit":"cover","mirrored":false,"transitionDuration":0.0,"backdropColor":"#000"})"},
        {"four-value array", R"(["cam",0.5,"contain",true])",
         R"({"deviceId":"cam","opacity":0.5,"objectFit":"contain","mirrored":true})"},
        {"no objectFit", R"({"deviceId":"cam","opacity":1,"mirrored":false})",
         "error: missing field `objectFit`"},
        {"null opacity", R"({"deviceId":"cam","opacity":null,"objectFit":"cover","mirrored":false})",
         "error: invalid type: null, expected f32"},
        {"three-value array", R"(["cam",0.5,"contain"])",
         "error: invalid length 3, expected struct CameraBackground with 7 elements"},
    };
    // The array may stop after mirrored, the fourth of seven values. Three values are one short of
    // the required ones and are refused with length 3. Neither opacity nor objectFit has a default
    // here, unlike in the image and video backgrounds.
    expect_cases<CameraBackground>(camera_cases);
}

TEST(ReadingRules, background_setting) {
    // An image is read by trying two shapes, a bare path or an object, and both end up as the same
    // object with objectFit "cover" and opacity 1.0. When neither fits, the cause is lost and the
    // one sentence about Repr is all that is left, even for an opacity given as text. Video has a
    // single shape, so the same mistake there is refused with the exact value and type. An array
    // works for video and audio but not for image.
    constexpr Case cases[] = {
        {"video with only a path", R"({"type":"Video","value":{"path":"v.mp4"}})",
         R"({"type":"Video","value":{"path":"v.mp4","loopVideo":true,"muted":true,"objectFit":"cover","opacity":1.0,"playbackRate":1.0}})"},
        {"only the None tag", R"({"type":"None"})", R"({"type":"None"})"},
        {"None with null content", R"({"type":"None","value":null})", R"({"type":"None"})"},
        {"two-value array", R"(["Color","#abcdef"])", R"({"type":"Color","value":"#abcdef"})"},
        {"image as a bare path", R"({"type":"Image","value":"bg.png"})",
         R"({"type":"Image","value":{"path":"bg.png","objectFit":"cover","opacity":1.0}})"},
        {"image object with only a path", R"({"type":"Image","value":{"path":"bg.png","extra":1}})",
         R"({"type":"Image","value":{"path":"bg.png","objectFit":"cover","opacity":1.0}})"},
        {"video as an array", R"({"type":"Video","value":["v.mp4",false]})",
         R"({"type":"Video","value":{"path":"v.mp4","loopVideo":false,"muted":true,"objectFit":"cover","opacity":1.0,"playbackRate":1.0}})"},
        {"audio as a one-value array", R"({"type":"Audio","value":["a.mp3"]})",
         R"({"type":"Audio","value":{"path":"a.mp3","loopAudio":true,"volume":1.0}})"},
        {"unknown key beside the two", R"({"type":"Color","other":[1,2],"value":"#000"})",
         R"({"type":"Color","value":"#000"})"},
        {"None with an object", R"({"type":"None","value":{}})",
         "error: invalid type: map, expected unit variant BackgroundSetting::None"},
        {"audio without content", R"({"type":"Audio"})", "error: missing field `value`"},
        {"content without tag", R"({"value":"#000"})", "error: missing field `type`"},
        {"one-value array", R"(["None"])",
         "error: invalid length 1, expected adjacently tagged enum BackgroundSetting"},
        {"lower-case tag", R"({"type":"color","value":"#000"})",
         "error: unknown variant `color`, expected one of `None`, `Color`, `Image`, `Video`, `Camera`, "
         "`Audio`"},
        {"image object without a path", R"({"type":"Image","value":{"objectFit":"cover"}})",
         "error: data did not match any variant of untagged enum Repr"},
        {"image as a number", R"({"type":"Image","value":42})",
         "error: data did not match any variant of untagged enum Repr"},
        {"image opacity as text", R"({"type":"Image","value":{"path":"p","opacity":"0.5"}})",
         "error: data did not match any variant of untagged enum Repr"},
        {"image as an array", R"({"type":"Image","value":["p"]})",
         "error: data did not match any variant of untagged enum Repr"},
        {"video opacity as text", R"({"type":"Video","value":{"path":"v","opacity":"0.5"}})",
         "error: invalid type: string \"0.5\", expected f32"},
        {"video opacity null", R"({"type":"Video","value":{"path":"v","opacity":null}})",
         "error: invalid type: null, expected f32"},
        {"video without path", R"({"type":"Video","value":{}})", "error: missing field `path`"},
        {"colour as a number", R"({"type":"Color","value":255})",
         "error: invalid type: integer `255`, expected a string"},
    };
    // None takes no content or null, and refuses even an empty object. The other tags need their
    // content, so Audio alone is missing `value`. The array form wants two values for None as
    // well, which is why ["None"] is refused while {"type":"None"} reads. A video array may stop
    // after any value from the path on shown here: ["v.mp4",false] sets loopVideo and leaves muted
    // at its default of true.
    expect_cases<BackgroundSetting>(cases);
}

// A 32-bit number beyond its range would be written as null and never read back,
// so every reader refuses it, naming the key, in whichever record it stands.
TEST(ReadingRules, numbers_beyond_32_bits_are_refused_with_their_key) {
    // The largest f32 is about 3.4028235e38, so 1e39 and -1e39 are both out of range.
    // 3.40282356e38 lies just above that limit but rounds down to it, so the test has to be made
    // on the rounded value and not on the number as given. The long integer is a 1 with 39 zeros,
    // too large for any integer type, and is reported as floating point 1e39.
    constexpr Case cases[] = {
        {"video opacity", R"({"type":"Video","value":{"path":"v","opacity":1e39}})",
         "error: invalid value: floating point `1e39`, expected f32 for key `opacity`"},
        {"video playback rate", R"({"type":"Video","value":{"path":"v","playbackRate":-1e39}})",
         "error: invalid value: floating point `-1e39`, expected f32 for key `playbackRate`"},
        {"image opacity, through the untagged reader",
         R"({"type":"Image","value":{"path":"p","opacity":1e39}})",
         "error: invalid value: floating point `1e39`, expected f32 for key `opacity`"},
        {"audio volume as an integer",
         R"({"type":"Audio","value":{"path":"a","volume":1000000000000000000000000000000000000000}})",
         "error: invalid value: floating point `1e39`, expected f32 for key `volume`"},
        {"camera opacity in the array form", R"({"type":"Camera","value":["cam",1e39]})",
         "error: invalid value: floating point `1e39`, expected f32 for key `opacity`"},
        {"largest 32-bit value is kept", R"({"type":"Audio","value":{"path":"a","volume":3.4028235e38}})",
         R"({"type":"Audio","value":{"path":"a","loopAudio":true,"volume":3.4028235e+38}})"},
        {"rounding down to the largest value is kept",
         R"({"type":"Audio","value":{"path":"a","volume":3.40282356e38}})",
         R"({"type":"Audio","value":{"path":"a","loopAudio":true,"volume":3.4028235e+38}})"},
    };
    // The image row matters most: the untagged reader normally replaces every cause by its
    // sentence about Repr, and this refusal has to get through it with its key. In the camera row
    // the input is an array without any key, yet the refusal still names opacity, from the field's
    // place.
    expect_cases<BackgroundSetting>(cases);

    // The position shows when the content is read. With the tag first, the number is refused as
    // soon as it is read, at column 50, its last digit. With the content first, it is held until
    // the tag is known, so although the number ends at column 35 the refusal carries column 52,
    // the closing brace of the whole object.
    constexpr Case text_cases[] = {
        {"video opacity, with its place", R"({"type":"Video","value":{"path":"v","opacity":1e39}})",
         "error: invalid value: floating point `1e39`, expected f32 for key `opacity` at line 1 column 50"},
        {"content before its tag", R"({"value":{"path":"v","opacity":1e39},"type":"Video"})",
         "error: invalid value: floating point `1e39`, expected f32 for key `opacity` at line 1 column 52"},
    };
    expect_cases<BackgroundSetting>(text_cases, Via::Text);

    // The same refusal in a record outside the backgrounds, to show that the rule belongs to
    // reading a 32-bit number and not to one record type.
    constexpr Case zone_cases[] = {
        {"zone opacity", R"({"id":"z","item":{"type":"Timer","data":{"timer_type":"clock"}},"opacity":1e39})",
         "error: invalid value: floating point `1e39`, expected f32 for key `opacity`"},
    };
    expect_cases<SceneZone>(zone_cases);
}

TEST(ReadingRules, lower_third_prop_media_and_song) {
    // The tag key is kind here, not type as in DisplayItem and BackgroundSetting, and a type key
    // is simply skipped, so the refusal speaks of a missing kind. Envelope and payload may both be
    // arrays at once. The nameplate array needs its title even when that is null: ["Jane"] is
    // refused with length 1.
    constexpr Case lower_thirds[] = {
        {"lyrics with one line", R"({"kind":"Lyrics","data":{"line1":"Amazing"}})",
         R"({"kind":"Lyrics","data":{"line1":"Amazing","line2":null,"section_label":null}})"},
        {"nameplate as arrays", R"(["Nameplate",["Jane",null]])",
         R"({"kind":"Nameplate","data":{"name":"Jane","title":null}})"},
        {"type instead of kind", R"({"type":"Nameplate","data":{"name":"Jane"}})",
         "error: missing field `kind`"},
        {"short nameplate array", R"(["Nameplate",["Jane"]])",
         "error: invalid length 1, expected struct LowerThirdNameplate with 2 elements"},
        {"unknown kind", R"({"kind":"Banner","data":{}})",
         "error: unknown variant `Banner`, expected one of `Nameplate`, `Lyrics`, `FreeText`"},
    };
    expect_cases<LowerThirdData>(lower_thirds);

    // visible and opacity have no default, unlike the opacity of a zone, so a prop must say both.
    // path, text and color are optional whatever the kind is: a clock reads without them, and they
    // are written as null.
    constexpr Case props[] = {
        {"whole opacity reads as float",
         R"({"id":"p","kind":"clock","x":1,"y":2,"w":3,"h":4,"opacity":1,"visible":true})",
         R"({"id":"p","kind":"clock","path":null,"text":null,"color":null,"x":1.0,"y":2.0,"w":3.0,"h":4.0,"opacity":1.0,"visible":true})"},
        {"no visible", R"({"id":"p","kind":"clock","x":1,"y":2,"w":3,"h":4,"opacity":1})",
         "error: missing field `visible`"},
        {"a string", R"("p")", "error: invalid type: string \"p\", expected struct PropItem"},
    };
    expect_cases<PropItem>(props);

    // Four keys are enough as an object but four values are not enough as an array: thumbnail_path
    // may be left out by name but not by place, so the shortest array has five values. From
    // fit_mode on, the rest may be missing and take their defaults, among them fit_mode "contain",
    // loop_playback true and volume 1.0.
    constexpr Case media[] = {
        {"four required keys", R"({"id":"m","name":"n","path":"p","media_type":"Audio"})",
         R"({"id":"m","name":"n","path":"p","media_type":"Audio","thumbnail_path":null,"fit_mode":"contain","tags":[],)"
         R"("description":null,"category":null,"duration":null,"width":null,"height":null,"content_hash":null,)"
         R"("loop_playback":true,"playback_rate":1.0,"volume":1.0})"},
        {"five-value array, type as a one-key object", R"(["m","n","p",{"Video":null},null])",
         R"({"id":"m","name":"n","path":"p","media_type":"Video","thumbnail_path":null,"fit_mode":"contain","tags":[],)"
         R"("description":null,"category":null,"duration":null,"width":null,"height":null,"content_hash":null,)"
         R"("loop_playback":true,"playback_rate":1.0,"volume":1.0})"},
        {"lower-case type", R"({"id":"m","name":"n","path":"p","media_type":"image"})",
         "error: unknown variant `image`, expected one of `Image`, `Video`, `Audio`"},
        {"null fit_mode", R"({"id":"m","name":"n","path":"p","media_type":"Image","fit_mode":null})",
         "error: invalid type: null, expected a string"},
        {"fractional width", R"({"id":"m","name":"n","path":"p","media_type":"Image","width":1.5})",
         "error: invalid type: floating point `1.5`, expected i64"},
        {"no path and no type", R"({"id":"m","name":"n"})", "error: missing field `path`"},
        {"four-value array", R"(["m","n","p","Image"])",
         "error: invalid length 4, expected struct MediaItem with 16 elements"},
    };
    // media_type takes the one-key object form as well, so {"Video":null} reads as "Video" and is
    // written as plain text. fit_mode has a default but no null, the same rule as for the fit of a
    // zone. width is an i64 and refuses 1.5 instead of rounding it.
    expect_cases<MediaItem>(media);

    // arrangement and arrangement_steps treat absence differently. An absent arrangement becomes
    // an empty list and null is refused. arrangement_steps is optional: absent and null both give
    // null, while an empty list stays an empty list. Code that reads a song must therefore not
    // take "no steps given" and "given, but empty" for the same thing.
    constexpr Case songs[] = {
        {"three required keys", R"({"id":"s","title":"t","sections":[],"later":{"form":2}})",
         R"({"id":"s","title":"t","author":null,"copyright":null,"ccli":null,"key":null,"sections":[],"arrangement":[],)"
         R"("arrangement_steps":null,"schema_version":null,"style":null,"font":null,"font_size":null,"font_weight":null,)"
         R"("color":null,"background":null,"lt_template_id":null})"},
        {"steps empty, section without id, whole font size",
         R"({"id":"s","title":"t","sections":[{"label":"V","lines":["a"]}],"arrangement_steps":[],"font_size":48,"schema_version":2})",
         R"({"id":"s","title":"t","author":null,"copyright":null,"ccli":null,"key":null,)"
         R"("sections":[{"id":null,"label":"V","lines":["a"]}],"arrangement":[],"arrangement_steps":[],"schema_version":2,)"
         R"("style":null,"font":null,"font_size":48.0,"font_weight":null,"color":null,"background":null,"lt_template_id":null})"},
        {"arrangement null", R"({"id":"s","title":"t","sections":[],"arrangement":null})",
         "error: invalid type: null, expected a sequence"},
        {"section without lines", R"({"id":"s","title":"t","sections":[{"label":"V"}]})",
         "error: missing field `lines`"},
        {"no title", R"({"id":"s","sections":[]})", "error: missing field `title`"},
        {"font size as text", R"({"id":"s","title":"t","sections":[],"font_size":"48"})",
         "error: invalid type: string \"48\", expected f64"},
        {"schema version 2.0", R"({"id":"s","title":"t","sections":[],"schema_version":2.0})",
         "error: invalid type: floating point `2.0`, expected u32"},
        {"schema version past u32", R"({"id":"s","title":"t","sections":[],"schema_version":4294967296})",
         "error: invalid value: integer `4294967296`, expected u32"},
        {"schema version -1", R"({"id":"s","title":"t","sections":[],"schema_version":-1})",
         "error: invalid value: integer `-1`, expected u32"},
        {"largest schema version", R"({"id":"s","title":"t","sections":[],"schema_version":4294967295})",
         R"({"id":"s","title":"t","author":null,"copyright":null,"ccli":null,"key":null,"sections":[],"arrangement":[],)"
         R"("arrangement_steps":null,"schema_version":4294967295,"style":null,"font":null,"font_size":null,)"
         R"("font_weight":null,"color":null,"background":null,"lt_template_id":null})"},
        {"null author and null steps read as none",
         R"({"id":"s","title":"t","author":null,"sections":[],"arrangement_steps":null})",
         R"({"id":"s","title":"t","author":null,"copyright":null,"ccli":null,"key":null,"sections":[],"arrangement":[],)"
         R"("arrangement_steps":null,"schema_version":null,"style":null,"font":null,"font_size":null,)"
         R"("font_weight":null,"color":null,"background":null,"lt_template_id":null})"},
        {"null sections", R"({"id":"s","title":"t","sections":null})",
         "error: invalid type: null, expected a sequence"},
        {"array form, trailing optionals left out", R"(["s","t",null,null,null,"G",[["v1","V",["a"]]]])",
         R"({"id":"s","title":"t","author":null,"copyright":null,"ccli":null,"key":"G",)"
         R"("sections":[{"id":"v1","label":"V","lines":["a"]}],"arrangement":[],"arrangement_steps":null,)"
         R"("schema_version":null,"style":null,"font":null,"font_size":null,"font_weight":null,"color":null,)"
         R"("background":null,"lt_template_id":null})"},
        {"array form ending before sections", R"(["s","t",null,null,null,null])",
         "error: invalid length 6, expected struct Song with 17 elements"},
        {"array form with eighteen values",
         R"(["s","t",null,null,null,null,[],[],null,null,null,null,null,null,null,null,null,null])",
         "error: invalid length 18, expected fewer elements in array"},
        {"section array ending before lines", R"({"id":"s","title":"t","sections":[[null,"V"]]})",
         "error: invalid length 2, expected struct LyricSection with 3 elements"},
        {"short array", R"(["s"])", "error: invalid length 1, expected struct Song with 17 elements"},
        {"a number where a song is expected", R"(5)",
         "error: invalid type: integer `5`, expected struct Song"},
        {"a string where a section is expected", R"({"id":"s","title":"t","sections":["V"]})",
         "error: invalid type: string \"V\", expected struct LyricSection"},
        {"a number where a step is expected",
         R"({"id":"s","title":"t","sections":[],"arrangement_steps":[1]})",
         "error: invalid type: integer `1`, expected struct SongArrangementStep"},
        {"step without id", R"({"id":"s","title":"t","sections":[],"arrangement_steps":[[]]})",
         "error: invalid length 0, expected struct SongArrangementStep with 1 element"},
    };
    // The array form may end after sections, the seventh of seventeen values, and sections may be
    // arrays themselves: ["v1","V",["a"]] gives id, label and lines. A section's id may be null
    // but must hold its place in the array, while the object form may omit it. An empty array for
    // a step is refused with length 0, since its one element is required. schema_version is not
    // compared with any known version; every u32 up to 4294967295 is kept.
    expect_cases<Song>(songs);
}

// Straight from text: key order, repeated keys and the position of the refusal.
TEST(ReadingRules, from_text_sees_order_repeats_and_positions) {
    // The columns count from 1, and a duplicate is reported at the closing quote of the second
    // key, before its value is read: in the first such row the second "type" covers columns 17 to
    // 22, hence 22. Trailing characters are reported where they start. The whitespace row is an
    // ordinary string literal, not a raw one, because its \n and \t have to be real characters.
    constexpr Case items[] = {
        {"data before type, keys between",
         R"({"data":{"timer_type":"countdown"},"note":[1,{"a":null}],"type":"Timer"})", TIMER_ITEM_WRITTEN},
        {"whitespace around", " \n\t{\"type\":\"Timer\",\"data\":{\"timer_type\":\"countdown\"}}\r\n ",
         TIMER_ITEM_WRITTEN},
        {"type twice", R"({"type":"Timer","type":"Timer","data":{"timer_type":"countdown"}})",
         "error: duplicate field `type` at line 1 column 22"},
        {"data twice", R"({"data":{},"data":{},"type":"Timer"})",
         "error: duplicate field `data` at line 1 column 17"},
        {"type twice after the payload", R"({"type":"Timer","data":{"timer_type":"c"},"type":"Song"})",
         "error: duplicate field `type` at line 1 column 48"},
        {"trailing characters", R"({"type":"Timer","data":{"timer_type":"c"}} x)",
         "error: trailing characters at line 1 column 44"},
        {"empty text", "", "error: EOF while parsing a value at line 1 column 0"},
        {"label twice in the payload",
         R"({"type":"Timer","data":{"timer_type":"c","label":"a","label":"b"}})",
         "error: duplicate field `label` at line 1 column 60"},
    };
    // Via::Text is needed for these rows: the same key given twice can be seen only in the text,
    // and only there does a refusal have a position. A key next to its second form is another
    // matter, as those are two different keys and are caught in the parsed tables too. In the row
    // with data twice the empty payload would not make a timer, but with no tag read so far the
    // repeat is what gets refused.
    expect_cases<DisplayItem>(items, Via::Text);

    // With value ahead of type the reader cannot know yet whether the text is a colour or a path,
    // so it has to hold the content. What is held must then go through the same reader as usual:
    // "a.png" still counts as a bare path and still gets the image defaults.
    constexpr Case backgrounds[] = {
        {"content held until the tag", R"({"value":"#ffffff","type":"Color"})",
         R"({"type":"Color","value":"#ffffff"})"},
        {"held image content", R"({"value":"a.png","type":"Image"})",
         R"({"type":"Image","value":{"path":"a.png","objectFit":"cover","opacity":1.0}})"},
    };
    expect_cases<BackgroundSetting>(backgrounds, Via::Text);

    // A repeat is refused in nested records too: the second label inside the section ends at
    // column 54, counted from the start of the whole text and not of the section. After a complete
    // song only whitespace may follow, so a second object is refused at column 38, its opening
    // brace, and the first song is not returned.
    constexpr Case songs[] = {
        {"title twice", R"({"id":"s","title":"a","title":"b","sections":[]})",
         "error: duplicate field `title` at line 1 column 29"},
        {"second value after the song", R"({"id":"s","title":"a","sections":[]} {})",
         "error: trailing characters at line 1 column 38"},
        {"label twice in a section",
         R"({"id":"s","title":"a","sections":[{"label":"V","label":"C","lines":[]}]})",
         "error: duplicate field `label` at line 1 column 54"},
    };
    expect_cases<Song>(songs, Via::Text);
}

}  // namespace
}  // namespace qv
