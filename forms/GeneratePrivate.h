#pragma once

// What the Generate List window's two sources share (Generate.cpp: the list and the numbered
// files; GenerateAnimation.cpp: an animation), seen only by them.

#include <QFile>
#include <QString>

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace tessellon::forms::generate {

// File names travel as the file system's bytes; the controls show them as text.
inline QString decodePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string encodePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

inline std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// A name as a message shows it: at most 80 characters, none that would break its line.
std::string shownName(const QString& name);

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption);
QLabel* makeLabel(QWidget* parent, const char* name, const char* caption);

// Go cannot start while a run is active, which is also the state a run leaves when an error ends
// it. A batch would then save the depth pictures themselves as its results.
inline constexpr const char* kRunInProgress = "The list cannot be generated while a run is in progress or has ended "
                                              "with an error. Choose Stop in the Go menu first.";

// "Generating Animation - P% Complete    [Rendering Frame: f]", P counting the list entries
// finished before this one (and the part of a video whose frames it announces), truncated.
QString animationCaption(double done, std::int64_t count, std::int64_t frame);

} // namespace tessellon::forms::generate
