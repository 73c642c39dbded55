// What the display thread needs of the application object.
#pragma once

// What the display thread asks of the application object: its priority ("Display": 1 idle,
// 2 normal, 3 highest, 4 time critical).
class DisplayPacer {
  public:
    virtual ~DisplayPacer() = default;
    virtual int displayPriority() const = 0;
};
