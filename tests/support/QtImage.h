// Test helper: the image codec's calls on the QByteArray frames that the window's and the CLI's
// tests read from the simulator's log.
#pragma once

#include "varnello/protocol/ParameterImage.h"

#include <QByteArray>

using namespace varnello;

inline std::int32_t ImageByte(const QByteArray& image, int p) {
    return ImageByte(image.toStdString(), p);
}

inline void ControlsToImage(const ParameterSet& set, QByteArray& image) {
    std::string bytes = image.toStdString();
    ControlsToImage(set, bytes);
    image = QByteArray::fromStdString(bytes);
}
