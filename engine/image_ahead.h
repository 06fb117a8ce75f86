// Decoding pictures ahead of their first draw (the renderer's files only).
#pragma once

#include <memory>
#include <string>

struct SDL_Surface;

namespace eng::detail {

struct AheadDecode;

// The decoded file, its corners cut when cornerX > 0 (any thread); null when it does not
// decode, or is from outside (`outside`) and its header is not fit for decoding.
SDL_Surface* decodeSurface(const std::string& path, float cornerX, float cornerY, bool outside);

// Queues the file for the worker; null when there is no worker to decode it.
std::shared_ptr<AheadDecode> decodeAhead(const std::string& path, float cornerX, float cornerY,
                                         bool outside);
// The pixels, on the main thread, once: waits for a decode under way, or decodes here
// when the worker has not begun. The caller owns the surface; null when it does not decode.
SDL_Surface* takeDecoded(AheadDecode& job);
// Ends the worker; what it had not begun is dropped.
void stopDecodingAhead();

}  // namespace eng::detail
