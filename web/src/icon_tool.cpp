// Draws the web app's icons from the game's own ball art: the ball a player starts with, as the
// catalogue describes it, on the night sky of the home screen. Run by scripts/web under Node:
//   node hoopland_icons.js BALL_JSON OUT_DIR
// writes icon-192.rgba, icon-512.rgba and icon-maskable-512.rgba (raw RGBA rows, top first),
// which web/tools/finish.mjs packs as PNG files.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "framework/virtuals/catalogue.h"
#include "game/content/art.h"
#include "game/progression/ball.h"

namespace {

using engine::Color;
using engine::Image;

// The ball's picture sampled at (u, v) in its pixels, bilinear, premultiplied alpha.
Color sample(const Image& img, float u, float v) {
    const float x = std::clamp(u - 0.5f, 0.0f, float(img.width() - 1));
    const float y = std::clamp(v - 0.5f, 0.0f, float(img.height() - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, img.width() - 1), y1 = std::min(y0 + 1, img.height() - 1);
    const float fx = x - x0, fy = y - y0;
    Color out{0, 0, 0, 0};
    const auto add = [&](int px, int py, float w) {
        const Color c = img.pixel(px, py);
        out.r += c.r * c.a * w;
        out.g += c.g * c.a * w;
        out.b += c.b * c.a * w;
        out.a += c.a * w;
    };
    add(x0, y0, (1 - fx) * (1 - fy));
    add(x1, y0, fx * (1 - fy));
    add(x0, y1, (1 - fx) * fy);
    add(x1, y1, fx * fy);
    return out;
}

// The icon: a vertical night gradient, the ball across `share` of the side, anti-aliased by
// four samples a pixel.
Image icon(const Image& ball, int size, float share) {
    const Color top{0.14f, 0.19f, 0.43f, 1}, bottom{0.04f, 0.06f, 0.17f, 1};
    Image out(size, size);
    const float scale = float(ball.width()) / (share * size);  // ball pixels per icon pixel
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float t = (y + 0.5f) / size;
            Color bg{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                     top.b + (bottom.b - top.b) * t, 1};
            Color acc{0, 0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                const float px = x + 0.25f + 0.5f * (s & 1), py = y + 0.25f + 0.5f * (s >> 1);
                const Color c = sample(ball, ball.width() * 0.5f + (px - size * 0.5f) * scale,
                                       ball.height() * 0.5f + (py - size * 0.5f) * scale);
                acc.r += c.r + bg.r * (1 - c.a);
                acc.g += c.g + bg.g * (1 - c.a);
                acc.b += c.b + bg.b * (1 - c.a);
            }
            out.setPixel(x, y, {acc.r / 4, acc.g / 4, acc.b / 4, 1});
        }
    return out;
}

bool writeRaw(const Image& img, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.byteSize()));
    return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "icons: usage: hoopland_icons.js BALL_JSON OUT_DIR\n");
        return 2;
    }
    const std::string ballFile = argv[1], outDir = argv[2];
    try {
        std::ifstream in(ballFile);
        if (!in) throw std::runtime_error("cannot read " + ballFile);
        const nlohmann::json json = nlohmann::json::parse(in);
        const auto ball =
            Hoopy::Virtuals::Ball::read(Brindle::Virtuals::ItemReader(ballFile, &json));
        const auto& look = static_cast<const Hoopy::Virtuals::Ball&>(*ball).look;
        const engine::SpritePtr sprite = Hoopy::Content::art::ball(look, false, "icon");
        const Image& art = sprite->texture->image();
        struct Out {
            const char* name;
            int size;
            float share;  // maskable icons keep the ball inside the safe circle (80 % across)
        } outs[] = {
            {"icon-192", 192, 0.8f}, {"icon-512", 512, 0.8f}, {"icon-maskable-512", 512, 0.6f}};
        for (const Out& o : outs) {
            const std::string path = outDir + "/" + o.name + ".rgba";
            if (!writeRaw(icon(art, o.size, o.share), path))
                throw std::runtime_error("cannot write " + path);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icons: %s\n", e.what());
        return 1;
    }
    return 0;
}
