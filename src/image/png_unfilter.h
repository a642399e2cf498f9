// The PNG row unfilters. They work on the reader's module-level state: rows of
// bytes per pixel x width bytes, row y as decoded at g_pngFilteredRows + y x
// g_pngRowStride and unfiltered at g_pngUnfilteredRows + y x g_pngRowStride. The
// two may be the same storage: every unfilter also works in place. Each takes
// only the index of the row to unfilter; rows are unfiltered top-down, since each
// may refer to the row above.
#pragma once

#include <cstdint>

extern uint8_t g_pngIhdr[13];
extern uint32_t g_pngWidth;
extern uint32_t g_pngHeight;
extern uint8_t* g_pngFilteredRows;
extern uint8_t* g_pngUnfilteredRows;
extern uint32_t g_pngRowStride;  // bytes from one row to the next, at least the row's length

int32_t AbsInt(int32_t value);
double AbsAsDouble(int32_t value);
// The PNG Paeth predictor, without branches; ties prefer left, then up.
int32_t PaethPredictor(int32_t left, int32_t up, int32_t upLeft);

void UnfilterNone1(uint32_t row);
void UnfilterSub1(uint32_t row);
void UnfilterUp1(uint32_t row);
void UnfilterAverage1(uint32_t row);
void UnfilterPaeth1(uint32_t row);
void UnfilterNone3(uint32_t row);
void UnfilterSub3(uint32_t row);
void UnfilterUp3(uint32_t row);
void UnfilterAverage3(uint32_t row);
void UnfilterPaeth3(uint32_t row);
void UnfilterNone4(uint32_t row);
void UnfilterSub4(uint32_t row);
void UnfilterUp4(uint32_t row);
void UnfilterAverage4(uint32_t row);
void UnfilterPaeth4(uint32_t row);
