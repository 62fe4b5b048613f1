#include "ui/TaskRowText.h"

#include "api/TextRules.h"
#include "notes/Note.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Top-level domains that make a bare name ("example.com") a link. File names ("notes.txt",
// "README.md") end in others and stay text.
const QString commonDomains = QStringLiteral(
    "com|org|net|edu|gov|mil|int|io|dev|app|co|me|info|biz|ai|tv|xyz|online|site|tech|"
    "de|uk|fr|nl|eu|ch|at|be|se|no|dk|fi|es|it|pt|pl|cz|ie|ca|us|au|nz|jp|cn|in|br|ru");

const QRegularExpression& linkPattern()
{
    // Alternatives in order of precedence at one position: an address with a scheme, a mail
    // address, a "www." address, a bare host name. A link never starts inside a word, an address
    // or a path.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w@.\-/:])(?:)"
                       R"((?<scheme>[A-Za-z][A-Za-z0-9+.\-]*://[^\s<>"]+|mailto:[^\s<>"]+)|)"
                       R"((?<mail>[\w.%+\-]+@(?:[\w\-]+\.)+[A-Za-z]{2,})|)"
                       R"((?<www>www\.[^\s<>"]+)|)"
                       R"((?<bare>(?:[\w](?:[\w\-]*[\w])?\.)+(?:)")
            + commonDomains
            + QStringLiteral(R"()(?![\w\-])(?::\d+)?(?:[/?#][^\s<>"]*)?)))"),
        QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT(pattern.isValid());
    return pattern;
}

// Sentence punctuation after an address is not part of it, nor a closing bracket that has no
// opening one inside it.
qsizetype trimmedLength(QStringView link)
{
    qsizetype length = link.size();
    while (length > 0) {
        const QChar last = link[length - 1];
        if (QStringLiteral(".,;:!?'\"").contains(last)) {
            --length;
            continue;
        }
        const auto unbalanced = [&](QChar open, QChar close) {
            const QStringView inside = link.first(length);
            return last == close && inside.count(open) < inside.count(close);
        };
        if (unbalanced(u'(', u')') || unbalanced(u'[', u']') || unbalanced(u'{', u'}')) {
            --length;
            continue;
        }
        break;
    }
    return length;
}

// The host as it stands in an address, in its percent-encoded form.
QString encodedHost(const QUrl& url)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(url.host(QUrl::FullyDecoded), "-._~!$&'()*+,;=:[]"));
}

} // namespace

QList<FoundLink> findLinks(const QString& text)
{
    QList<FoundLink> links;
    // Every kind of link holds a "." or a ":"; most titles hold neither.
    if (!text.contains(u'.') && !text.contains(u':'))
        return links;
    QRegularExpressionMatchIterator matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart();
        const qsizetype length = trimmedLength(QStringView(text).sliced(start, match.capturedLength()));
        if (length == 0)
            continue;
        const QString link = text.sliced(start, length);
        QUrl url;
        if (match.capturedLength(u"scheme") > 0)
            url = QUrl(link, QUrl::TolerantMode);
        else if (match.capturedLength(u"mail") > 0)
            url = QUrl(QStringLiteral("mailto:") + link, QUrl::TolerantMode);
        else
            url = QUrl(QStringLiteral("http://") + link, QUrl::TolerantMode);
        if (url.isValid())
            links.append(FoundLink{start, length, url});
    }
    return links;
}

InlineText linkedText(const QString& text)
{
    InlineText runs;
    const auto appendPlain = [&](QString piece) {
        if (piece.isEmpty())
            return;
        if (!runs.isEmpty() && runs.last().link.isEmpty())
            runs.last().text += piece;
        else
            runs.append(InlineRun::plain(std::move(piece)));
    };
    qsizetype cursor = 0;
    for (const FoundLink& link : findLinks(text)) {
        const QString scheme = link.url.scheme().toLower();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || link.url.host().isEmpty())
            continue;
        appendPlain(text.mid(cursor, link.start - cursor));
        QString host = encodedHost(link.url);
        if (host.startsWith(QLatin1String("www.")))
            host.remove(0, 4);
        InlineRun run = InlineRun::plain(host);
        run.link = link.url;
        runs.append(run);
        cursor = link.start + link.length;
    }
    appendPlain(text.mid(cursor));
    return runs;
}

InlineText shownTitle(const QString& title)
{
    return linkedText(renameDraft(title));
}

QString renameDraft(const QString& title)
{
    QString text = title;
    // A carriage return with a line feed is one break, and shows as one space.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : text) {
        if (isLineBreak(c))
            c = u' ';
    }
    return text;
}

std::optional<QString> renamedTitle(const QString& draft, const QString& firstDraft,
                                    const std::optional<TaskItem>& current)
{
    if (!current || draft == firstDraft)
        return std::nullopt;
    const QString text = firstCharacters(trimBlanks(renameDraft(draft)), titleLimit);
    if (text.isEmpty() || text == current->title)
        return std::nullopt;
    return text;
}

QString rowSubtitle(const TaskItem& task, bool showList)
{
    QStringList parts;
    if (showList && task.list && !task.list->isEmpty())
        parts.append(*task.list);
    if (const std::optional<QString> preview = notePreview(task.note))
        parts.append(plainText(linkedText(*preview)));
    return parts.join(QStringLiteral(" · "));
}

void compileRowTextPatterns()
{
    // Compiled at the first match otherwise; optimize() compiles it under the pattern's own lock.
    linkPattern().optimize();
    compileNotePatterns();
}
