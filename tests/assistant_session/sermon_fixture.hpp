// A ten-minute sermon as a transcription service writes it (about 1,300 words in final
// segments, number words hyphenated the way the services write them), with the fifteen
// references a listener hears in it and the sentences that only sound like citations.
// Read by the sermon test (what is found, missed and falsely raised) and by the
// transcript-handling bench.
#pragma once

#include <string_view>

namespace qv::testing {

// The final segments in order.
inline constexpr std::string_view SERMON_SEGMENTS[] = {
    "Good morning church, it is good to be in the house of the Lord today.",
    "Before we start, a word of thanks to the welcome team and to everyone who stayed late on Saturday.",
    "I have three sons and sixteen grandchildren, and every one of them was at the table on Thursday.",
    "John was late at eight thirty, as he always is, but he brought the bread, so we forgave him.",
    "First of all, mark my words, this is a season of hope for this church.",
    "So this morning I want to talk about hope that holds when life does not.",
    "Turn with me to Romans chapter eight.",
    "Paul has been writing about suffering, about groaning, about waiting.",
    "And then in verse twenty-eight he says, and we know that all things work together for good.",
    "Not some things. All things. Even the chapter of your life you would rather forget.",
    "Some of you are living in chapter two of my life kind of moments, where nothing has gone to plan.",
    "But the Bible says in John three sixteen that God so loved the world that he gave his only Son.",
    "Love is where hope begins.",
    "David knew this. Psalm twenty-three one says the Lord is my shepherd, I shall not want.",
    "A shepherd who provides, who leads, who restores.",
    "Now go with me to the prophet. Isaiah chapter fifty-three verse five.",
    "He was wounded for our transgressions, he was bruised for our iniquities.",
    "The chastisement of our peace was upon him, and with his stripes we are healed.",
    "Hope is not wishful thinking. Hope has a name.",
    "When the people of Israel were in exile, far from home, God sent them a letter.",
    "Jeremiah twenty-nine eleven. For I know the thoughts that I think toward you, saith the Lord.",
    "Thoughts of peace and not of evil, to give you an expected end.",
    "They were seventy years from home when they heard that.",
    "Seventy years. That is a long time to wait for a promise.",
    "So how do we live while we wait? Proverbs three five and six.",
    "Trust in the Lord with all thine heart, and lean not unto thine own understanding.",
    "In all thy ways acknowledge him, and he shall direct thy paths.",
    "Trust is a decision before it is a feeling.",
    "Hebrews eleven one tells us what faith is.",
    "Now faith is the substance of things hoped for, the evidence of things not seen.",
    "And the whole chapter walks through people who waited: Abraham, Sarah, Moses.",
    "Job well done, we say at the end of a project, but they did not see the end.",
    "They died in faith, not having received the promises.",
    "And hope changes how we treat each other.",
    "First Corinthians thirteen four to seven is read at almost every wedding.",
    "Charity suffereth long, and is kind; charity envieth not.",
    "Beareth all things, believeth all things, hopeth all things, endureth all things.",
    "Jesus put it simply in the sermon on the mount.",
    "Matthew chapter five verses three to twelve, the Beatitudes.",
    "Blessed are the poor in spirit: for theirs is the kingdom of heaven.",
    "Blessed are they that mourn: for they shall be comforted.",
    "The upside-down kingdom, where the weak are strong.",
    "Paul wrote from a prison cell, in chains, and said this.",
    "Philippians four thirteen. I can do all things through Christ which strengtheneth me.",
    "Not all things as in dunk a basketball, but all things as in endure, in plenty and in want.",
    "Where do we get that strength? From the word.",
    "Second Timothy three sixteen says all scripture is given by inspiration of God.",
    "That is why we open this book every week.",
    "And it is not earned. Ephesians two eight and nine.",
    "For by grace are ye saved through faith; and that not of yourselves: it is the gift of God.",
    "Not of works, lest any man should boast.",
    "The fruit of a life like that shows.",
    "Galatians five twenty-two, the fruit of the Spirit is love, joy, peace.",
    "Longsuffering, gentleness, goodness, faith.",
    "The longest chapter in the Bible is about this word.",
    "Psalm one hundred and nineteen verse one hundred and five.",
    "Thy word is a lamp unto my feet, and a light unto my path.",
    "A lamp shows the next step, not the whole road.",
    "So here is the response I want to ask of you this morning.",
    "Romans twelve verses one and two.",
    "Present your bodies a living sacrifice, holy, acceptable unto God.",
    "And be not conformed to this world: but be ye transformed by the renewing of your mind.",
    "Transformation is not a weekend project. It takes a lifetime.",
    "We sang psalm after psalm for forty days at our old church during the building work.",
    "The numbers were three hundred a week by the end, and nobody planned it.",
    "Some of you are lukewarm today. Luke warm is the way my coffee gets during the second service.",
    "But God is not finished with you.",
    "Let us stand and pray.",
    "Father, thank you for hope that holds. Amen.",
};

// One expected find in the sermon. The entries follow the order of the segments, so a citation
// added to the text needs its entry at the matching place. A reference may be spread over
// segments: "Romans chapter eight" and, two segments later, "verse twenty-eight" make the single
// entry Romans 8:28, and the chapter alone gets none. Sentences such as "John was late at eight
// thirty", "Job well done" or "Luke warm" have no entry, so a reference raised from them counts as
// false.
struct SermonReference {
    // Written with digits and the full book name, not as spoken: "First Corinthians thirteen four
    // to seven" becomes "1 Corinthians 13:4" and "Psalm twenty-three one" becomes "Psalms 23:1". A
    // range is cut to its start, so "Matthew chapter five verses three to twelve" is listed as
    // Matthew 5:3 and "Proverbs three five and six" as Proverbs 3:5. The view owns no text; it
    // points at a string literal, which lives as long as the program, and an entry built from a
    // temporary string would dangle.
    std::string_view reference;  // "Romans 8:28": the first verse a listener would put up
};

// The references a listener hears, in order.
inline constexpr SermonReference SERMON_REFERENCES[] = {
    {"Romans 8:28"},    {"John 3:16"},     {"Psalms 23:1"},        {"Isaiah 53:5"},    {"Jeremiah 29:11"},
    {"Proverbs 3:5"},   {"Hebrews 11:1"},  {"1 Corinthians 13:4"}, {"Matthew 5:3"},    {"Philippians 4:13"},
    {"2 Timothy 3:16"}, {"Ephesians 2:8"}, {"Galatians 5:22"},     {"Psalms 119:105"}, {"Romans 12:1"},
};

}  // namespace qv::testing
