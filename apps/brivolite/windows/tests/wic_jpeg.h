// JPEG through the Windows Imaging Component (Wine has its encoder and decoder): the emulated camera's
// Motion-JPEG frames on the filter's side, and on the application's side a stand-in for the network-camera
// library's Motion-JPEG decoder (not built for Windows here), with the output that decoder has: 24-bit rows
// in blue-green-red order padded to 4 bytes, top row first. The calling thread must have COM initialised.
#pragma once

#include <cstdint>
#include <vector>

// rgb: rows top to bottom, red-green-blue; empty on failure.
std::vector<uint8_t> wicJpegEncode(const uint8_t* rgb, uint32_t width, uint32_t height, float quality = 0.9f);

// The decoder functions as the camera layer's MjpegDecoderApi takes them.
void* wicMjpegOpen(int width, int height);
// 0 for a frame, negative for a sample that is no JPEG or of another size than the decoder was opened for.
int wicMjpegDecode(void* decoder, const void* data, int length, void* output);
void wicMjpegClose(void* decoder);
