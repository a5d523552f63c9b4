#include "forecast/icon_code_map.h"

namespace nimbrel {

namespace {
const char* const kIconCodes[kIconCodeCount] = {
    "15", "15", "15", "15", "15", "12", "28", "26", "26", "24", // 0-9
    "26", "12", "12", "19", "22", "25", "38", "37", "18", "05", // 10-19
    "11", "37", "05", "32", "32", "31", "07", "36", "06", "35", // 20-29
    "03", "33", "01", "34", "02", "15", "30", "17", "16", "14", // 30-39
    "18", "20", "29", "29", "01", "40", "43", "41", "13",       // 40-48
};
} // namespace

const char* IconCodeMap(int iconNumber)
{
    if (iconNumber < 0 || iconNumber >= kIconCodeCount)
        return nullptr;
    return kIconCodes[iconNumber];
}

} // namespace nimbrel
