// Forward declarations of the shared records, for headers that only pass them by
// reference or pointer and need not see their key tables.
#pragma once

namespace qv {

struct AiScriptureSavedSession;
struct AudioBackground;
struct BackgroundSetting;
struct CameraBackground;
struct CustomSlideData;
struct CustomSlideZone;
struct DisplayItem;
struct ImageBackground;
struct LiveItemUpdatePayload;
struct LowerThirdData;
struct LyricSection;
struct MediaItem;
struct OutputBusItemPayload;
struct OutputState;
struct PropItem;
struct SceneCompositionData;
struct SceneZone;
struct ScriptureSuggestion;
struct SlideElement;
struct Song;
struct SongArrangementStep;
struct SongSlideData;
struct TimerData;
struct TranscriptSegment;
struct Verse;
struct VideoBackground;
enum class MediaType;
enum class SceneZoneSource;

}  // namespace qv
