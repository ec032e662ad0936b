// The --size forms of pixmere convert (see size_option.h).
#include "size_option.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace PixmereTool {

namespace {

// A whole side from text[from, to): false unless it is all digits and within 1..maxSide.
bool parseSide(const std::string& text, std::size_t from, std::size_t to, int maxSide, int& side)
{
    // Refuses an empty range, which from_chars would report as an error in any case.
    if (from >= to)
        return false;
    const char* begin = text.data() + from;
    const char* end = text.data() + to;
    const auto result = std::from_chars(begin, end, side);
    // "12a" fails because parsing stops before the end, "-5" by the lower limit, and an
    // overflowing number by its error code. side may have been written even when the answer is
    // false.
    return result.ec == std::errc() && result.ptr == end && side >= 1 && side <= maxSide;
}

// Both limits are tested before rounding, so the result fits an int. The negated test also sends
// NaN to 1. Halves round away from zero: 2.5 gives 3, while 0.4 gives 1.
int clampSide(double side, int maxSide)
{
    if (!(side >= 1.0))
        return 1;
    if (side >= double(maxSide))
        return maxSide;
    return int(std::lround(side));
}

}  // namespace

std::string parseSizeRequest(const std::string& value, int maxSide, SizeRequest& request)
{
    const std::string why = "--size needs W, Wx, xH, WxH (fitted inside, keeping the aspect), WxH! (exact) or N% "
                            "(sides of 1 to " + std::to_string(maxSide) + " pixels), not '" + value + "'";
    // Clears any earlier request. kind is set only once a value is accepted, so a refused one
    // leaves None, though width or height may already be filled.
    request = SizeRequest{};
    if (value.empty())
        return why;
    if (value.back() == '%') {
        const char* end = value.data() + value.size() - 1;
        double percent = 0.0;
        const auto result = std::from_chars(value.data(), end, percent);
        // from_chars also reads "inf" and "nan", so the finite test is needed besides the limits.
        if (result.ec != std::errc() || result.ptr != end || !std::isfinite(percent) || !(percent > 0.0) ||
            percent > 1e6)
            return why;
        request.kind = SizeRequest::Percent;
        request.percent = percent;
        return {};
    }
    std::string text = value;
    bool exact = false;
    if (text.back() == '!') {
        exact = true;
        text.pop_back();
    }
    const std::size_t x = text.find_first_of("xX");
    // A number alone is a width. With "!" it is refused, because an exact size needs both sides.
    if (x == std::string::npos) {
        if (exact || !parseSide(text, 0, text.size(), maxSide, request.width))
            return why;
        request.kind = SizeRequest::Width;
        return {};
    }
    if (text.find_first_of("xX", x + 1) != std::string::npos)
        return why;
    // In "640x" nothing follows the x, so only the width is set; "x480" sets only the height. A
    // lone "x" has neither and is refused below.
    const bool hasWidth = x > 0;
    const bool hasHeight = x + 1 < text.size();
    if (hasWidth && !parseSide(text, 0, x, maxSide, request.width))
        return why;
    if (hasHeight && !parseSide(text, x + 1, text.size(), maxSide, request.height))
        return why;
    if (hasWidth && hasHeight)
        request.kind = exact ? SizeRequest::Exact : SizeRequest::Fit;
    else if (exact || (!hasWidth && !hasHeight))
        return why;
    else
        request.kind = hasWidth ? SizeRequest::Width : SizeRequest::Height;
    return {};
}

Imgo::Size resolveSize(const SizeRequest& request, const Imgo::Size& frame, int maxSide)
{
    // Keeps the divisions below from dividing by zero.
    if (frame.width < 1 || frame.height < 1)
        return Imgo::Size();
    const double w = frame.width;
    const double h = frame.height;
    switch (request.kind) {
    case SizeRequest::None:
        return frame;
    case SizeRequest::Exact:
        return Imgo::Size(request.width, request.height);
    case SizeRequest::Width:
        // A 4000 x 3000 frame at width 640 gets the height 3000 * 640 / 4000 = 480.
        return Imgo::Size(request.width, clampSide(h * request.width / w, maxSide));
    case SizeRequest::Height:
        return Imgo::Size(clampSide(w * request.height / h, maxSide), request.height);
    // Compares the two scale factors by cross-multiplying. For 4000 x 3000 in a box of 640 x 640,
    // 640 * 3000 is less than 640 * 4000, so the width binds and the result is 640 x 480.
    case SizeRequest::Fit:
        // The side that binds is given exactly; the other follows the aspect, never past its box.
        if (double(request.width) * h <= double(request.height) * w)
            return Imgo::Size(request.width, std::min(request.height, clampSide(h * request.width / w, maxSide)));
        return Imgo::Size(std::min(request.width, clampSide(w * request.height / h, maxSide)), request.height);
    case SizeRequest::Percent:
        // Each side is limited on its own, so a result that reaches 1 or maxSide can lose the
        // aspect.
        return Imgo::Size(clampSide(w * request.percent / 100.0, maxSide), clampSide(h * request.percent / 100.0, maxSide));
    }
    return frame;
}

}  // namespace PixmereTool
