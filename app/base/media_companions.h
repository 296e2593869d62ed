#pragma once
// The names of a media file's companions: its transcript (the prefix and the media id) and the original
// of an edited recording (the prefix and the recording's id).
#include <QtCore/QString>

namespace media_refs {

inline const QString kTranscriptPrefix = QStringLiteral("txt-");
inline const QString kOriginalPrefix = QStringLiteral("orig-");

}  // namespace media_refs
