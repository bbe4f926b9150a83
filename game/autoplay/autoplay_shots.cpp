#include "game/autoplay/autoplay.h"

#include "game/autoplay/detail/autoplay_view.h"

namespace Hoopy::Autoplay {

bool Autoplayer::touchesBoard(Body b, const View& v) const {
    for (int i = 0; i < 90; ++i) {
        b = step(b, v.dt, v);
        if (nearBoard(b.p, v)) return true;
        if (b.p.y < kFloorTopY + kBallRadius) return false;
    }
    return false;
}

Autoplayer::Body Autoplayer::step(Body b, float dt, const View& v) const {
    // As the physics integrates (velocity first), then the ball's own per-frame clamp.
    b.v += v.gravity * dt;
    b.p += b.v * dt;
    b.v.x = std::clamp(b.v.x, -v.xClamp, v.xClamp);
    b.v.y = std::clamp(b.v.y, -v.yClamp, v.yClamp);
    return b;
}

bool Autoplayer::simulateShot(Body b, const View& v, float& clearance, float* apex,
                              int* steps) const {
    if (!v.basket) return false;
    const float y0 = v.origin.y;
    const BasketShape basket(v);
    const Vec2 nearTip = basket.nearTip, farTip = basket.farTip;
    const float needTip = BasketShape::kNeedTip;
    clearance = 1e9f;
    float top = b.p.y;
    bool crossed = false;
    int wraps = 0;
    for (int i = 0; i < kShotSteps; ++i) {
        Body n = step(b, v.dt, v);
        // The wrap at the edge the ball heads to: it comes back in on the other side.
        bool wrapped = false;
        if ((v.dir > 0 && n.p.x > v.R + v.wrapMargin) ||
            (v.dir <= 0 && n.p.x < v.L - v.wrapMargin)) {
            if (++wraps > 1) return false;
            n.p.x = v.dir > 0 ? v.L - kBallRadius * 2 + 0.25f : v.R + kBallRadius * 2 - 0.25f;
            top = n.p.y;
            wrapped = true;
            // Gone round before it dropped through: no basket.
            if (crossed) return false;
        }
        top = std::max(top, n.p.y);
        if (n.p.y < kFloorTopY + kBallRadius) return false;
        for (const Obstacle& o : v.obstacles)
            if (n.p.x > o.x0 && n.p.x < o.x1 && n.p.y > o.y0 && n.p.y < o.y1) return false;
        // From behind no clean shot exists (the board stands in the way and the ball cannot
        // drop steeply enough): the ball clears the board and lands on the far rim from above,
        // on the hoop's side, which throws it back over the hoop to drop in.
        if (v.fromBehind && wraps == 1 && Vec2::distance(n.p, farTip) < needTip + kMinClearance &&
            n.p.y > y0 + 0.2f && (farTip.x - n.p.x) * v.side > kBankInset) {
            if (steps) *steps = i + 1;
            return true;
        }
        clearance = std::min(clearance, basket.tipClearance(n.p));
        const float board = basket.toBoard(n.p) - kBallRadius;
        clearance = std::min(clearance, board);
        if (clearance < kMinClearance) return false;
        // A shot that must be perfect keeps well clear of the board.
        if (v.perfectOnly && board < kPerfectBoardClearance) return false;
        // The step of a wrap jumps across the screen: it passes through no hoop.
        if (!crossed && !wrapped && b.p.y >= y0 && n.p.y < y0 && n.v.y < 0) {
            const float t = (b.p.y - y0) / (b.p.y - n.p.y);
            const float x = b.p.x + (n.p.x - b.p.x) * t;
            const float lo = std::min(nearTip.x, farTip.x), hi = std::max(nearTip.x, farTip.x);
            if (x <= lo || x >= hi) return false;
            crossed = true;
            if (apex) *apex = top;
        }
        // Once well inside the net, the shot is in.
        if (crossed && n.p.y < y0 - 0.8f) {
            if (steps) *steps = i + 1;
            return true;
        }
        if (!crossed && n.v.y < 0 && n.p.y < y0 - 0.2f) return false;
        b = n;
    }
    return false;
}

bool Autoplayer::cleanShot(const Body& start, float& clearance) const {
    View v;
    if (!const_cast<Autoplayer*>(this)->look(v)) return false;
    return simulateShot(start, v, clearance);
}

}  // namespace Hoopy::Autoplay
