#include "tel/Autostart.h"

#include <algorithm>

namespace tel {

namespace {
// Characters that make a word need quotes in an Exec value.
const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

QString execWord(const QString &word)
{
    QString quoted = word;
    if (word.isEmpty() || std::any_of(word.begin(), word.end(), [](QChar c) { return Reserved.contains(c); })) {
        quoted.clear();
        for (const QChar c : word) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted = u'"' + quoted + u'"';
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    // The entry file unescapes its strings before the Exec value is split; a tab may
    // stand in them only as its escape.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\t', QStringLiteral("\\t"));
    return quoted;
}
} // namespace

QString execValue(const QStringList &command)
{
    QStringList words;
    for (const QString &word : command)
        words << execWord(word);
    return words.join(u' ');
}

QString autostartEntry(const QStringList &command)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kestrum phone bridge\n"
                          "Comment=Lets Kestrum dial through your phone or softphone\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(command));
}

} // namespace tel
