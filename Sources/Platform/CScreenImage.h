#pragma once
// A screen image: the pixels of one screen bitmap, which a draw surface
// shows without a copy. 4 bytes a pixel in the order R, G, B and a byte that
// is never shown; rows from the top, width * 4 bytes apart. The pixel
// pointer may move when the image is drawn: read it again after every draw.
//
// Created, drawn and destroyed on the [main thread]; between draws one paint
// job at a time may write its pixels from its own thread.

#include <cstdint>
#include <memory>

namespace zel {

class CScreenImage {
public:
    // [main thread] width x height pixels, all bytes 0; no pixels
    // (width and height 0) when either is 0 or less or the store would
    // reach 2^31 bytes.
    CScreenImage(int32_t width, int32_t height);
    ~CScreenImage();
    CScreenImage(const CScreenImage&) = delete;
    CScreenImage& operator=(const CScreenImage&) = delete;

    // [any thread]
    int32_t width() const { return m_width; }
    // [any thread]
    int32_t height() const { return m_height; }
    // [any thread] Always width * 4.
    int32_t bytesPerRow() const { return m_width * 4; }
    // [any thread] The first byte of the top row; null without pixels.
    uint8_t* bitmapData() { return m_pixels.get(); }
    // [any thread]
    const uint8_t* bitmapData() const { return m_pixels.get(); }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::unique_ptr<uint8_t[]> m_pixels;
};

} // namespace zel
