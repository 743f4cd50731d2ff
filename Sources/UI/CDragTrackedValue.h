#pragma once
// One value a drag moves (CDragInfo), in window pixels: the last step after
// factors and limits, the factors the owner sets, the accumulated and
// limited position, the raw sums of the steps before limiting (which go on
// growing beyond a limit), a second sum for the owner, and what an axis
// lock restores.
//
// [main thread]

namespace zel {

struct CDragTrackedValue {
  double stepX = 0.0, stepY = 0.0;
  double factorX = 1.0, factorY = 1.0;
  double positionX = 0.0, positionY = 0.0;
  double rawSumX = 0.0, rawSumY = 0.0;
  double secondSumX = 0.0, secondSumY = 0.0;
  double lockPositionX = 0.0, lockPositionY = 0.0;
  double lockSumX = 0.0, lockSumY = 0.0;
};

} // namespace zel
