#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <unistd.h>

// The log a child of a kill test keeps: each line written straight to the file,
// unbuffered, so what the child did before a SIGKILL is all there.
class ChildLog final
{
public:
    // False when the file cannot be opened for appending.
    bool open(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        return m_fd >= 0;
    }

    // Ends the child (exit status 4) when the line cannot be written whole.
    void line(const QByteArray& text) const
    {
        const QByteArray bytes = text + '\n';
        if (::write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            std::_Exit(4);
    }

private:
    int m_fd = -1;
};
