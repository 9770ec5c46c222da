#include "save_file.h"

#include <QSaveFile>

namespace sapla {

Valid WriteFileAtomically(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    const auto failed = [&] {
        return Unexpected(QStringLiteral("Can't write %1: %2").arg(path, file.errorString())
                              .toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return failed();
    }
    if (!file.commit())
        return failed();
    return {};
}

} // namespace sapla
