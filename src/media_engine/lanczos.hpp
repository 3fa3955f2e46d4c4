// Our own Lanczos-3 resampler (kernel sinc(x)·sinc(x/3) for |x| < 3, widened by the
// scale factor when shrinking) and the thumbnail size arithmetic. Pure functions.
#pragma once

#include "media_engine/image_decode.hpp"

namespace qv {

inline constexpr float THUMBNAIL_LONG_SIDE = 320.0f;

// The thumbnail's size for a picture: s = 320 / longer side in single precision,
// the target (w·s, h·s) cut to whole numbers, then the picture fitted into it with
// its proportions kept (double precision, rounded, at least 1). A picture already of
// the target size keeps its size. 1920×1080 gives 320×180, 1000×333 gives 318×106.
ImageSize thumbnail_size(ImageSize source);

// The picture resampled to `size` (separable: rows, then columns).
DecodedImage resample_lanczos3(DecodedImage const& image, ImageSize size);

}  // namespace qv
