/*
 * Defines the sixteen DAC entries that turn a pixel's colour number into 6-bit red, green and blue
 * intensities.
 */
#include "runtime/screen.h"

namespace veltra {

const std::array<DacColour, 16> defaultPalette = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

}  // namespace veltra
