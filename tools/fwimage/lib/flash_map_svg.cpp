// Drawing the flash map: the bar to scale on the left, every region at least a hairline,
// labels stacked on the right with a leader line to their box. Same image, same bytes.
#include <cstdio>

#include "tools/fwimage/lib/flash_map.h"

namespace fwimage {

namespace {

constexpr double kBarTop = 60, kBarHeight = 960, kBarLeft = 150, kBarWidth = 180;
constexpr double kLabelLeft = 400, kLabelStep = 18;

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

const char* Color(const std::string& kind) {
  if (kind == "volume") return "#c9daf8";
  if (kind == "nvram") return "#d9ead3";
  if (kind == "data") return "#f9cb9c";
  return "#f3f3f3";
}

// One region: its box (the used share darker, from the bottom), a leader and its label.
std::string Region(const MapRegion& r, size_t flashSize, double labelY) {
  double scale = kBarHeight / (double)flashSize;
  double y = kBarTop + (double)(flashSize - r.offset - r.size) * scale, h = std::max(0.8, (double)r.size * scale);
  std::string out = "<rect x=\"" + Num(kBarLeft) + "\" y=\"" + Num(y) + "\" width=\"" + Num(kBarWidth) + "\" height=\"" +
                    Num(h) + "\" fill=\"" + Color(r.kind) + "\" stroke=\"#444\" stroke-width=\"0.5\"/>\n";
  if (r.fill > 0) {
    double fh = h * std::min(1.0, r.fill);
    out += "<rect x=\"" + Num(kBarLeft) + "\" y=\"" + Num(y + h - fh) + "\" width=\"" + Num(kBarWidth / 4) +
           "\" height=\"" + Num(fh) + "\" fill=\"" + (r.kind == "nvram" ? "#6aa84f" : "#3c78d8") + "\"/>\n";
  }
  out += "<polyline points=\"" + Num(kBarLeft + kBarWidth) + "," + Num(y + h / 2) + " " + Num(kLabelLeft - 20) + "," +
         Num(labelY - 4) + " " + Num(kLabelLeft - 6) + "," + Num(labelY - 4) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  out += "<text x=\"" + Num(kLabelLeft) + "\" y=\"" + Num(labelY) + "\" font-weight=\"bold\">" + Escape(r.name) + "</text>\n";
  for (size_t i = 0; i < r.details.size(); i++)
    out += "<text x=\"" + Num(kLabelLeft) + "\" y=\"" + Num(labelY + kLabelStep * (double)(i + 1)) + "\">" +
           Escape(r.details[i]) + "</text>\n";
  return out;
}

std::string Axis(size_t flashSize) {
  uint64_t base = (uint64_t)flashSize <= (1ull << 32) ? (1ull << 32) - flashSize : 0;
  std::string out;
  for (int i = 0; i <= 4; i++) {
    uint64_t offset = flashSize - flashSize / 4 * (size_t)i;
    double y = kBarTop + kBarHeight * i / 4;
    out += "<text x=\"" + Num(kBarLeft - 8) + "\" y=\"" + Num(y + 4) + "\" text-anchor=\"end\">" + Hex(base + offset, 8) + "</text>\n";
  }
  return out;
}

}  // namespace

std::string FlashMapSvg(const Bytes& image, const GuidNames& names, const InspectOptions& options) {
  std::vector<MapRegion> regions = MapRegions(image, names, options);
  double labelY = kBarTop + 12, height = kBarTop + kBarHeight + 40;
  std::string body;
  for (const auto& r : regions) {
    double want = kBarTop + (double)(image.size() - r.offset - r.size / 2) * kBarHeight / (double)std::max<size_t>(image.size(), 1);
    labelY = std::max(labelY, want);
    body += Region(r, std::max<size_t>(image.size(), 1), labelY);
    labelY += kLabelStep * (double)(r.details.size() + 2);
  }
  height = std::max(height, labelY + 20);
  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"" + Num(height) +
                     "\" font-family=\"sans-serif\" font-size=\"13\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  head += "<text x=\"20\" y=\"30\" font-size=\"18\" font-weight=\"bold\">Flash map: " + std::to_string(image.size() >> 10) +
          " KiB, top of flash first</text>\n";
  return head + Axis(image.size()) + body + "</svg>\n";
}

}  // namespace fwimage
