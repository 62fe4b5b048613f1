#include "notes/InlineMarkdown.h"

#include "notes/Note.h"

#include <QHash>
#include <QSet>

#include <md4c.h>

#include <optional>

namespace {

const QRegularExpression& codeSpanPattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral("`[^`\\n]+`"));
    return pattern;
}

const QString& urlPatternText()
{
    static const QString text = QStringLiteral(R"re(https?://[^\s<>"']+[^\s<>"'.,;:!?)\]])re");
    return text;
}

const QRegularExpression& inlineTokenPattern()
{
    static const QRegularExpression pattern =
        makePattern(QStringLiteral(R"re(!\[[^\]\n]*\]\([^)\n]*\)|\[[^\]\n]+\]\([^)\s]+\)|)re") + urlPatternText());
    return pattern;
}

bool isLinkScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

struct MarkdownSource {
    QString text;
    QSet<QString> bareAddresses;
};

// Step one of the inline rendering: images are escaped so they show as text, links to other
// schemes are escaped so they never become links, bare web addresses become automatic links.
MarkdownSource markdownSource(const QString& line)
{
    MarkdownSource source;
    for (const TextPiece& piece : splitMatches(line, codeSpanPattern())) {
        if (piece.isMatch) {
            source.text += piece.text;
            continue;
        }
        for (const TextPiece& token : splitMatches(piece.text, inlineTokenPattern())) {
            const QString& text = token.text;
            if (!token.isMatch) {
                source.text += text;
            } else if (text.startsWith(u'!')) {
                source.text += u'!';
                source.text += u'\\';
                source.text += QStringView(text).mid(1);
            } else if (text.startsWith(u'[')) {
                const qsizetype addressStart = text.indexOf(QLatin1String("](")) + 2;
                const QString address = text.mid(addressStart, text.size() - 1 - addressStart).toLower();
                if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://"))
                    && !address.startsWith(QLatin1String("mailto:")))
                    source.text += u'\\';
                source.text += text;
            } else if (source.text.endsWith(u'<')) {
                source.text += text;
            } else {
                source.bareAddresses.insert(text);
                source.text += u'<';
                source.text += text;
                source.text += u'>';
            }
        }
    }
    return source;
}

// The entities worth writing by hand in a note; md4c leaves all entity decoding to its caller
// and carries no table of names. Unknown names stay as written.
std::optional<QString> namedEntity(QStringView name)
{
    static const QHash<QString, char16_t> entities = {
        {QStringLiteral("amp"), u'&'},       {QStringLiteral("lt"), u'<'},          {QStringLiteral("gt"), u'>'},
        {QStringLiteral("quot"), u'"'},      {QStringLiteral("apos"), u'\''},       {QStringLiteral("nbsp"), u'\u00A0'},
        {QStringLiteral("copy"), u'\u00A9'}, {QStringLiteral("reg"), u'\u00AE'},    {QStringLiteral("trade"), u'\u2122'},
        {QStringLiteral("hellip"), u'\u2026'}, {QStringLiteral("mdash"), u'\u2014'}, {QStringLiteral("ndash"), u'\u2013'},
        {QStringLiteral("lsquo"), u'\u2018'}, {QStringLiteral("rsquo"), u'\u2019'}, {QStringLiteral("ldquo"), u'\u201C'},
        {QStringLiteral("rdquo"), u'\u201D'}, {QStringLiteral("laquo"), u'\u00AB'}, {QStringLiteral("raquo"), u'\u00BB'},
        {QStringLiteral("middot"), u'\u00B7'}, {QStringLiteral("bull"), u'\u2022'}, {QStringLiteral("deg"), u'\u00B0'},
        {QStringLiteral("times"), u'\u00D7'}, {QStringLiteral("divide"), u'\u00F7'}, {QStringLiteral("plusmn"), u'\u00B1'},
        {QStringLiteral("euro"), u'\u20AC'}, {QStringLiteral("pound"), u'\u00A3'},  {QStringLiteral("yen"), u'\u00A5'},
        {QStringLiteral("cent"), u'\u00A2'}, {QStringLiteral("sect"), u'\u00A7'},   {QStringLiteral("para"), u'\u00B6'},
        {QStringLiteral("frac12"), u'\u00BD'}, {QStringLiteral("frac14"), u'\u00BC'}, {QStringLiteral("frac34"), u'\u00BE'},
        {QStringLiteral("larr"), u'\u2190'}, {QStringLiteral("rarr"), u'\u2192'},   {QStringLiteral("uarr"), u'\u2191'},
        {QStringLiteral("darr"), u'\u2193'}, {QStringLiteral("harr"), u'\u2194'},   {QStringLiteral("check"), u'\u2713'},
    };
    const auto found = entities.constFind(name.toString());
    if (found == entities.constEnd())
        return std::nullopt;
    return QString(QChar(*found));
}

// md4c hands every entity over verbatim ("&amp;", "&#65;", "&#x41;").
QString decodeEntity(const QString& entity)
{
    const QStringView body = QStringView(entity).mid(1, entity.size() - 2);
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        bool ok = false;
        const uint value = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // NUL, surrogates and values beyond Unicode read as the replacement character.
        if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return QString(QChar(QChar::ReplacementCharacter));
        const char32_t codePoint = value;
        return QString::fromUcs4(&codePoint, 1);
    }
    return namedEntity(body).value_or(entity);
}

QString attributeText(const MD_ATTRIBUTE& attribute)
{
    QString text;
    for (int k = 0; attribute.substr_offsets[k] < attribute.size; ++k) {
        const MD_OFFSET start = attribute.substr_offsets[k];
        const MD_OFFSET end = attribute.substr_offsets[k + 1];
        const QString piece = QString::fromUtf8(attribute.text + start, end - start);
        switch (attribute.substr_types[k]) {
        case MD_TEXT_ENTITY:
            text += decodeEntity(piece);
            break;
        case MD_TEXT_NULLCHAR:
            text += QChar(QChar::ReplacementCharacter);
            break;
        default:
            text += piece;
            break;
        }
    }
    return text;
}

void appendRun(InlineText& runs, InlineRun run)
{
    if (run.text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().sameAttributes(run))
        runs.last().text += run.text;
    else
        runs.append(std::move(run));
}

// Collects md4c's callbacks into runs. Any block but the one paragraph aborts the parse: the
// text must never be read as a heading, list, quote, rule or link definition.
struct Collector {
    InlineText runs;
    int emphasis = 0;
    int strong = 0;
    int code = 0;
    int strikethrough = 0;
    QList<QUrl> links;
    int paragraphs = 0;
    // The spans entered and not yet left, innermost last. md4c 0.4.8 can leave a span it never
    // entered (around a link that the text of an image swallowed), and it goes on parsing even
    // when leave_span asks it to stop: such a parse is marked broken and counts as failed.
    QList<MD_SPANTYPE> open;
    bool broken = false;

    static constexpr int abort = 1;

    void append(QString text)
    {
        appendRun(runs, {std::move(text), emphasis > 0, strong > 0, code > 0, strikethrough > 0,
                         links.isEmpty() ? QUrl() : links.last()});
    }

    static Collector& of(void* userdata) { return *static_cast<Collector*>(userdata); }

    static int enterBlock(MD_BLOCKTYPE type, void*, void* userdata)
    {
        if (type == MD_BLOCK_DOC)
            return 0;
        if (type == MD_BLOCK_P && ++of(userdata).paragraphs == 1)
            return 0;
        return abort;
    }

    static int leaveBlock(MD_BLOCKTYPE, void*, void*) { return 0; }

    static int enterSpan(MD_SPANTYPE type, void* detail, void* userdata)
    {
        Collector& collector = of(userdata);
        collector.open.append(type);
        switch (type) {
        case MD_SPAN_EM:
            ++collector.emphasis;
            break;
        case MD_SPAN_STRONG:
            ++collector.strong;
            break;
        case MD_SPAN_CODE:
            ++collector.code;
            break;
        case MD_SPAN_DEL:
            ++collector.strikethrough;
            break;
        case MD_SPAN_A:
            collector.links.append(QUrl(attributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href)));
            break;
        default:
            // An image that escaped the rewriting (nested brackets) shows its text only.
            break;
        }
        return 0;
    }

    static int leaveSpan(MD_SPANTYPE type, void*, void* userdata)
    {
        Collector& collector = of(userdata);
        if (collector.open.isEmpty() || collector.open.last() != type) {
            collector.broken = true;
            return abort;
        }
        collector.open.removeLast();
        switch (type) {
        case MD_SPAN_EM:
            --collector.emphasis;
            break;
        case MD_SPAN_STRONG:
            --collector.strong;
            break;
        case MD_SPAN_CODE:
            --collector.code;
            break;
        case MD_SPAN_DEL:
            --collector.strikethrough;
            break;
        case MD_SPAN_A:
            collector.links.removeLast();
            break;
        default:
            break;
        }
        return 0;
    }

    static int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata)
    {
        Collector& collector = of(userdata);
        switch (type) {
        case MD_TEXT_NULLCHAR:
            collector.append(QString(QChar(QChar::ReplacementCharacter)));
            return 0;
        case MD_TEXT_ENTITY:
            collector.append(decodeEntity(QString::fromUtf8(text, size)));
            return 0;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            // A segment holds no line break, so a break means the input was not understood.
            return abort;
        default:
            collector.append(QString::fromUtf8(text, size));
            return 0;
        }
    }
};

// One segment of the source without line breaks, parsed as inline Markdown. md4c has no inline
// mode, so the segment is set between two no-break spaces: md4c strips only spaces and tabs
// and reads block markers only at a line's start, so nothing in the segment can begin a block,
// leading and trailing spaces stay, and emphasis at either end still sees white space beside it.
std::optional<InlineText> parseSegment(const QString& segment)
{
    if (segment.isEmpty())
        return InlineText{};
    constexpr QChar guard = u'\u00A0';
    const QByteArray source = (guard + segment + guard).toUtf8();

    MD_PARSER parser{};
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH | MD_FLAG_NOINDENTEDCODEBLOCKS;
    parser.enter_block = Collector::enterBlock;
    parser.leave_block = Collector::leaveBlock;
    parser.enter_span = Collector::enterSpan;
    parser.leave_span = Collector::leaveSpan;
    parser.text = Collector::text;
    Collector collector;
    if (md_parse(source.constData(), MD_SIZE(source.size()), &parser, &collector) != 0 || collector.broken)
        return std::nullopt;

    InlineText& runs = collector.runs;
    const InlineRun plain;
    if (runs.isEmpty() || !runs.first().sameAttributes(plain) || !runs.first().text.startsWith(guard)
        || !runs.last().sameAttributes(plain) || !runs.last().text.endsWith(guard))
        return std::nullopt;
    runs.first().text.remove(0, 1);
    runs.last().text.chop(1);
    runs.removeIf([](const InlineRun& run) { return run.text.isEmpty(); });
    return runs;
}

bool isMarkdownLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// md4c ends a line at CR and LF; each stretch between them is parsed on its own and the breaks
// stay as plain text. None when md4c rejects a stretch.
std::optional<InlineText> parseSource(const QString& source)
{
    InlineText runs;
    qsizetype start = 0;
    while (start <= source.size()) {
        qsizetype end = start;
        while (end < source.size() && !isMarkdownLineBreak(source[end]))
            ++end;
        std::optional<InlineText> segment = parseSegment(source.mid(start, end - start));
        if (!segment)
            return std::nullopt;
        for (InlineRun& run : *segment)
            appendRun(runs, std::move(run));
        if (end == source.size())
            break;
        const qsizetype breakEnd =
            source[end] == u'\r' && end + 1 < source.size() && source[end + 1] == u'\n' ? end + 2 : end + 1;
        appendRun(runs, InlineRun::plain(source.mid(end, breakEnd - end)));
        start = breakEnd;
    }
    return runs;
}

// The host as written in a bare web address, percent-encoded. QUrl would lower-case it and
// turn it into punycode; the label shows the writer's own spelling, so "WWW." stays.
QString writtenHost(const QString& address)
{
    if (!QUrl(address, QUrl::StrictMode).isValid())
        return {};
    QStringView authority = QStringView(address).mid(address.indexOf(QLatin1String("://")) + 3);
    for (qsizetype k = 0; k < authority.size(); ++k) {
        if (authority[k] == u'/' || authority[k] == u'?' || authority[k] == u'#') {
            authority = authority.first(k);
            break;
        }
    }
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    QStringView host = authority;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close < 0 ? host : host.first(close + 1);
    } else if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
        host = host.first(colon);
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(host.toString(), "!$&'()*+,;=:[]%"));
}

void finishLinks(InlineText& runs, const QSet<QString>& bareAddresses)
{
    for (qsizetype k = runs.size() - 1; k >= 0; --k) {
        InlineRun& run = runs[k];
        if (run.link.isEmpty())
            continue;
        const QString scheme = run.link.isValid() ? run.link.scheme().toLower() : QString();
        if (!isLinkScheme(scheme)) {
            run.link = QUrl();
            continue;
        }
        if (!bareAddresses.contains(run.text))
            continue;
        QString host = writtenHost(run.text);
        if (host.isEmpty())
            continue;
        if (host.startsWith(QLatin1String("www.")))
            host.remove(0, 4);
        InlineRun label;
        label.text = host + QStringLiteral(" \u2197");
        label.link = run.link;
        run = std::move(label);
    }
    // Removing a link can leave neighbours with equal attributes.
    InlineText merged;
    for (InlineRun& run : runs)
        appendRun(merged, std::move(run));
    runs = std::move(merged);
}

} // namespace

InlineRun InlineRun::plain(QString text)
{
    InlineRun run;
    run.text = std::move(text);
    return run;
}

bool InlineRun::sameAttributes(const InlineRun& other) const
{
    return emphasis == other.emphasis && strong == other.strong && code == other.code
        && strikethrough == other.strikethrough && link == other.link;
}

InlineText inlineText(const QString& line)
{
    const MarkdownSource source = markdownSource(line);
    std::optional<InlineText> runs = parseSource(source.text);
    if (!runs) {
        InlineText plain;
        appendRun(plain, InlineRun::plain(line));
        return plain;
    }
    finishLinks(*runs, source.bareAddresses);
    return *runs;
}

InlineText inlineLines(const QStringList& lines)
{
    InlineText text;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (k > 0)
            appendRun(text, InlineRun::plain(QStringLiteral("\n")));
        for (InlineRun& run : inlineText(lines[k]))
            appendRun(text, std::move(run));
    }
    return text;
}

QTextCharFormat inlineFormat(const InlineRun& run, const QFont& base, const NoteLook& look, bool dark)
{
    QTextCharFormat format;
    format.setFont(base);
    if (run.strong)
        format.setFontWeight(QFont::Bold);
    if (run.emphasis)
        format.setFontItalic(true);
    if (run.strikethrough)
        format.setFontStrikeOut(true);
    if (run.code) {
        format.setFontFamilies(look.code.families());
        format.setFontFixedPitch(true);
        format.setBackground(look.subtleFill(dark));
    }
    if (!run.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(run.link.toString(QUrl::FullyEncoded));
        format.setForeground(look.accent(dark));
    }
    return format;
}

void compileInlinePatterns()
{
    codeSpanPattern();
    inlineTokenPattern();
}
