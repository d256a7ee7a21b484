// UVC exposure slider step n <-> exposure time in microseconds: t = 2^n * 1000 / 8.188, n = log2(t * 8.188 /
// 1000), both truncated toward zero, except that a time at or above step n + 1's (itself truncated) is step
// n + 1, so that the two undo each other. Steps are held to [-31, 31], so no power overflows; a time of 0 or
// below has no logarithm and gives the lowest step, -31.
#pragma once

void powExpTime(long long& n);
void logExpTime(long long& t);
