// Drawing the flash map: the bar on the left, each region's height its share of the flash but
// never below a minimum (the rest shrinks to make room), files and nested volumes inside a
// volume's box to the scale of that box, labels stacked on the right with a leader line to
// their box, a legend under the title. Text never leaves the canvas, whose width follows the
// longest label, and labels never overlap: each starts below the one before. Same image,
// same bytes.
#include <algorithm>
#include <cstdio>

#include "tools/fwimage/lib/flash_map.h"

namespace fwimage {

namespace {

constexpr double kTitleY = 28, kLegendY = 52, kBarTop = 80, kBarHeight = 960, kBarLeft = 110, kBarWidth = 180;
// Volumes get room to show their files; other regions only need to be seen.
constexpr double kLabelLeft = 360, kLabelStep = 17, kMinHeight = 20, kMinVolumeHeight = 80;
// A generous width for one character of the 13-pixel sans-serif text: the canvas is sized
// with it, so that no label runs off its right edge.
constexpr double kCharWidth = 8.0, kTitleCharWidth = 11.5;

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7F) out += '?';
    else out += c;
  }
  return out;
}

// One fixed decimal keeps the output stable and short; a number too long for the buffer is cut,
// not written past it.
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

std::string Rect(double x, double y, double w, double h, const char* fill, const std::string& extra = "") {
  return "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) + "\" fill=\"" + fill +
         "\"" + extra + "/>\n";
}

std::string Text(double x, double y, const std::string& s, const std::string& extra = "") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"" + extra + ">" + Escape(s) + "</text>\n";
}

const char* Color(const std::string& kind) {
  if (kind == "volume") return "#c9daf8";
  if (kind == "nvram") return "#d9ead3";
  if (kind == "data") return "#f9cb9c";
  if (kind == "file") return "#9fc5e8";
  if (kind == "pad") return "#eeeeee";
  if (kind == "nested") return "#ffe599";
  return "#f3f3f3";
}

// Heights: the share of the flash, at least kMinHeight; what the small ones take beyond
// their share comes out of the others, in proportion.
double MinHeight(const MapRegion& r) { return r.kind == "volume" ? kMinVolumeHeight : kMinHeight; }

std::vector<double> Heights(const std::vector<MapRegion>& regions) {
  std::vector<double> h(regions.size(), 0);
  std::vector<bool> fixed(regions.size(), false);
  for (size_t round = 0; round <= regions.size(); round++) {
    double room = kBarHeight, scaled = 0;
    for (size_t i = 0; i < regions.size(); i++) fixed[i] ? room -= MinHeight(regions[i]) : scaled += (double)regions[i].size;
    bool changed = false;
    for (size_t i = 0; i < regions.size(); i++) {
      h[i] = fixed[i] ? MinHeight(regions[i]) : std::max(0.0, room) * (double)regions[i].size / std::max(scaled, 1.0);
      if (!fixed[i] && h[i] < MinHeight(regions[i])) fixed[i] = true, changed = true;
    }
    if (!changed) break;
  }
  for (size_t i = 0; i < regions.size(); i++) h[i] = std::max(h[i], MinHeight(regions[i]));
  return h;
}

// Files and nested volumes at the scale of their volume's box, right of its fill bar.
std::string Parts(const MapRegion& r, double y, double h) {
  std::string out;
  size_t files = 0;
  for (const auto& p : r.parts) {
    if (p.offset < r.offset || p.offset >= r.offset + r.size) continue;
    size_t end = std::min(p.offset + p.size, r.offset + r.size);
    double top = y + (double)(r.offset + r.size - end) / (double)r.size * h;
    double ph = std::max(1.0, (double)(end - p.offset) / (double)r.size * h);
    bool nested = p.kind == "nested";
    double x = kBarLeft + kBarWidth * (nested ? 0.45 : 0.3), w = kBarWidth * (nested ? 0.5 : 0.65);
    // Neighbouring files take turns between two shades, so that each can be told apart.
    const char* fill = p.kind == "file" && files++ % 2 ? "#6fa8dc" : Color(p.kind);
    out += Rect(x, top, w, ph, fill, nested ? " stroke=\"#b45f06\" stroke-dasharray=\"3,2\" stroke-width=\"0.8\"" : " stroke=\"#3d85c6\" stroke-width=\"0.3\"");
  }
  return out;
}

// One region: its box (the used share darker, from the bottom), its parts, a leader and its label.
std::string Region(const MapRegion& r, double y, double h, double labelY) {
  std::string out = Rect(kBarLeft, y, kBarWidth, h, Color(r.kind), " stroke=\"#444\" stroke-width=\"0.5\"");
  if (r.fill > 0) {
    double fh = h * std::min(1.0, r.fill);
    out += Rect(kBarLeft, y + h - fh, kBarWidth / 5, fh, r.kind == "nvram" ? "#6aa84f" : "#3c78d8");
  }
  out += Parts(r, y, h);
  out += "<polyline points=\"" + Num(kBarLeft + kBarWidth) + "," + Num(y + h / 2) + " " + Num(kLabelLeft - 20) + "," +
         Num(labelY - 4) + " " + Num(kLabelLeft - 6) + "," + Num(labelY - 4) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  out += Text(kLabelLeft, labelY, r.name, " font-weight=\"bold\"");
  for (size_t i = 0; i < r.details.size(); i++) out += Text(kLabelLeft, labelY + kLabelStep * (double)(i + 1), r.details[i]);
  return out;
}

struct LegendItem {
  const char* kind;
  const char* text;
};
constexpr LegendItem kLegend[] = {{"volume", "volume"}, {"used", "used share"}, {"file", "file"}, {"nested", "nested volume"},
                                  {"nvram", "NVRAM store"}, {"erased", "erased"}, {"data", "not erased"}};

std::string Legend(double* right) {
  std::string out;
  double x = 20;
  for (const auto& item : kLegend) {
    bool used = std::string(item.kind) == "used";
    out += Rect(x, kLegendY - 10, 12, 12, used ? "#3c78d8" : Color(item.kind), " stroke=\"#444\" stroke-width=\"0.5\"");
    out += Text(x + 17, kLegendY, item.text);
    x += 17 + kCharWidth * (double)std::string(item.text).size() + 16;
  }
  *right = x;
  return out;
}

// The address of every boundary between regions, on the left of the bar.
std::string Axis(const std::vector<MapRegion>& regions, const std::vector<double>& heights, uint64_t base) {
  std::string out;
  double y = kBarTop;
  for (size_t i = 0; i < regions.size(); i++) {
    if (i == 0) out += Text(kBarLeft - 8, y + 4, Hex(base + regions[i].offset + regions[i].size, 8), " text-anchor=\"end\"");
    y += heights[i];
    out += Text(kBarLeft - 8, y + 4, Hex(base + regions[i].offset, 8), " text-anchor=\"end\"");
  }
  return out;
}

}  // namespace

std::string FlashMapSvg(const Bytes& image, const GuidNames& names, const InspectOptions& options) {
  std::vector<MapRegion> regions = MapRegions(image, names, options);
  uint64_t size = image.size(), base = size <= (1ull << 32) ? (1ull << 32) - size : 0;
  std::vector<double> heights = Heights(regions);
  double y = kBarTop, labelY = kBarTop + 12, widest = 0;
  std::string body;
  for (size_t i = 0; i < regions.size(); i++) {
    const MapRegion& r = regions[i];
    labelY = std::max(labelY, y + heights[i] / 2 + 4);
    body += Region(r, y, heights[i], labelY);
    widest = std::max(widest, kCharWidth * 1.1 * (double)r.name.size());
    for (const auto& d : r.details) widest = std::max(widest, kCharWidth * (double)d.size());
    labelY += kLabelStep * (double)(r.details.size() + 2);
    y += heights[i];
  }
  std::string title = "Flash map: " + std::to_string(image.size() >> 10) + " KiB, top of flash first";
  double legendRight = 0;
  std::string legend = Legend(&legendRight);
  double width = std::max({900.0, kLabelLeft + widest + 20, legendRight + 20, 20 + kTitleCharWidth * (double)title.size() + 20});
  double height = std::max(y + 30, labelY + 10);
  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
                     "\" font-family=\"sans-serif\" font-size=\"13\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  head += Text(20, kTitleY, title, " font-size=\"18\" font-weight=\"bold\"");
  return head + legend + Axis(regions, heights, base) + body + "</svg>\n";
}

}  // namespace fwimage
