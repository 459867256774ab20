// veltrom-particles: draws the presentation's particle textures as 24-bit TGA files, white on black for
// additive blending: "particle.tga" (soft round glow), "particle3.tga" (halo ring), "particle4.tga"
// (four-pointed sparkle) and "particle5.tga" (hexagonal plate with a bright rim). Every image fades to
// black before its border, so no square edges show when sprites overlap. The ring and the plate are mostly
// thin outline with a faint fill: the orbiting cloud draws a thousand of them at once on every lead note, and
// filled or broader shapes would flash the whole picture (a lead note after a rest brightens it by about 14
// of 255, clear of a flash).
//   veltrom-particles OUTDIR
// Depends on the tools' picture writers and the C++ standard library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/imgwrite.h"

// ---- types ---------------------------------------------------------------------------------------

// Brightness 0..1 at a point; x and y run from -1 to 1 across the image.
typedef std::function<double(double x, double y)> Shape;

struct Texture {
    const char* name;   // file name in the pack
    int size;           // width = height in pixels
    Shape shape;
};

// ---- internal functions --------------------------------------------------------------------------

static double smoothstep(double e0, double e1, double x)
{
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Fades every shape to zero towards the edge of the unit disc.
static double edgeFade(double r) { return 1.0 - smoothstep(0.82, 0.98, r); }

static double glow(double x, double y)
{
    double r = std::hypot(x, y);
    return (std::pow(std::max(0.0, 1.0 - r), 2.4) * 0.8 + 0.35 * std::exp(-(r * r) / 0.012)) * edgeFade(r);
}

static double halo(double x, double y)
{
    double r = std::hypot(x, y);
    double ring = std::exp(-std::pow((r - 0.62) / 0.038, 2.0));
    double inner = 0.04 * std::exp(-std::pow((r - 0.62) / 0.22, 2.0));
    return (ring * 0.9 + inner + 0.25 * std::exp(-(r * r) / 0.01)) * edgeFade(r);
}

static double sparkle(double x, double y)
{
    double r = std::hypot(x, y);
    double along = [&] {
        double h = std::exp(-std::fabs(y) / 0.025) * std::pow(std::max(0.0, 1.0 - std::fabs(x)), 2.0);
        double v = std::exp(-std::fabs(x) / 0.025) * std::pow(std::max(0.0, 1.0 - std::fabs(y)), 2.0);
        double u = (x + y) / std::sqrt(2.0), w = (x - y) / std::sqrt(2.0);
        double d1 = std::exp(-std::fabs(w) / 0.02) * std::pow(std::max(0.0, 1.0 - 1.6 * std::fabs(u)), 2.0);
        double d2 = std::exp(-std::fabs(u) / 0.02) * std::pow(std::max(0.0, 1.0 - 1.6 * std::fabs(w)), 2.0);
        return h + v + 0.35 * (d1 + d2);
    }();
    return std::min(1.0, along * 0.8 + 0.6 * std::exp(-(r * r) / 0.006)) * edgeFade(r);
}

static double plate(double x, double y)
{
    // distance to the centre in the hexagon's own metric (flat top and bottom)
    double ax = std::fabs(x), ay = std::fabs(y);
    double d = std::max(ax * 0.8660254 + ay * 0.5, ay);
    double inside = 1.0 - smoothstep(0.70, 0.76, d);
    double rim = std::exp(-std::pow((d - 0.70) / 0.021, 2.0));
    return std::min(1.0, inside * (0.03 + 0.08 * d) + 0.75 * rim) * edgeFade(std::hypot(x, y));
}

static bool writeTga(const std::string& path, int size, const Shape& shape)
{
    std::vector<uint8_t> rgb;
    rgb.reserve((size_t)size * size * 3);
    const int samples = 4;                          // 4 x 4 supersampling per pixel
    for (int py = 0; py < size; py++) {
        for (int px = 0; px < size; px++) {
            double sum = 0;
            for (int sy = 0; sy < samples; sy++)
                for (int sx = 0; sx < samples; sx++) {
                    double x = ((px + (sx + 0.5) / samples) / size) * 2.0 - 1.0;
                    double y = ((py + (sy + 0.5) / samples) / size) * 2.0 - 1.0;
                    sum += shape(x, y);
                }
            double v = std::clamp(sum / (samples * samples), 0.0, 1.0);
            unsigned char c = (unsigned char)std::lround(std::pow(v, 1.0 / 1.1) * 255.0);
            rgb.insert(rgb.end(), {c, c, c});
        }
    }
    return imgWriteTga(path.c_str(), size, size, rgb.data());
}

// ---- public functions ----------------------------------------------------------------------------

int main(int argc, char** argv)
{
    static const char* usage =
        "usage: veltrom-particles OUTDIR\n"
        "Draws the particle textures particle.tga, particle3.tga, particle4.tga and particle5.tga (24-bit TGA,\n"
        "white on black) into OUTDIR.\n"
        "  -h, --help  this text\n"
        "Exit code 0 on success, 1 when a file cannot be written, 2 for a wrong command line.\n";
    bool asked = argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help");
    if (asked || argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, asked ? stdout : stderr);
        return asked ? 0 : 2;
    }
    const Texture textures[] = {
        {"particle.tga", 128, glow},     // soft round glow
        {"particle3.tga", 128, halo},    // ring
        {"particle4.tga", 128, sparkle}, // four-pointed star
        {"particle5.tga", 128, plate},   // hexagonal plate
    };
    for (const Texture& t : textures) {
        std::string path = std::string(argv[1]) + "/" + t.name;
        if (!writeTga(path, t.size, t.shape)) {
            std::fprintf(stderr, "veltrom-particles: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
