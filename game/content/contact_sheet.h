#pragma once

#include <string>
#include <vector>

#include "engine/render/image.h"

namespace Hoopy::Content {

class Library;

/// A picture of the named sprites side by side on the court's night colour, each scaled to fit a
/// tile and labelled, for looking at the generated art as a whole. With no names, every sprite.
engine::Image contactSheet(const Library& library, std::vector<std::string> names = {},
                           int columns = 8, int tile = 200);

/// The basket as the play assembles it (board, rim halves, net, a ball in the hoop), drawn from
/// the sprites' own pivots and sizes at `pixelsPerUnit`: mismatched pivots show at once.
engine::Image basketPreview(const Library& library, const std::string& ballName,
                            float pixelsPerUnit = 128);

/// A mock-up of the play screen (9 x 16 units at `pixelsPerUnit`) from the world sprites:
/// background, floor, a basket at the left edge, the ball with its shadow, a star and the timer.
engine::Image scenePreview(const Library& library, const std::string& ballName,
                           float pixelsPerUnit = 60);

}  // namespace Hoopy::Content
