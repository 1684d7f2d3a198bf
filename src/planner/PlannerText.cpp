/*
 * Builds a visit's text from a template and later breaks such text into lines that fit an item.
 * The first half replaces placeholders with the visit's data and gives either plain text or, with
 * pictures on, one line of markup. The second half splits that at its "<br>"s, parses each part
 * into runs of one look, marks the phone as a link and cuts the line to the width. Positions are
 * counted in the joined text of the runs, where pictures take no characters; the phone search and
 * the link marking both depend on that. The phone check and the tooltip use the same splitting and
 * parsing, so they see the same lines as the layout.
 */
#include "PlannerText.h"

#include "core/SettingsStore.h"
#include "core/Utils.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextDocument>

namespace velvena {

namespace {

// The source has the form PlannerPicture() accepts, and PlannerTextLineRuns() turns the tag back
// into a picture run. The blank after it separates the picture from its text.
QString picture(int index)
{
    return QStringLiteral("<img src=\"idx:%1\"> ").arg(index);
}

// One line per name, or the names joined by ", " and ended with "." as one line.
QStringList listLines(const QStringList &names, const PlannerTextSettings &s, int pictureIndex)
{
    // No names give no lines, so the placeholder disappears; the joined form below would otherwise
    // leave a lone ".".
    if (names.isEmpty())
        return {};
    if (!s.useNewLine)
        return {names.join(QStringLiteral(", ")) + QLatin1Char('.')};
    QStringList lines;
    for (const QString &name : names)
        lines << (s.images ? picture(pictureIndex) : QStringLiteral("• ")) + name;
    return lines;
}

// Leading and trailing blanks and line breaks go.
QString trimmedLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Unlike trimmedLines(), the last line is ended too: "a" and "b" give "a\nb\n", so what follows
// the placeholder in the template starts on a new line. An empty list still gives an empty text.
QString endedLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

} // namespace

PlannerTextSettings PlannerTextSettingsFrom(const SettingsStore &settings)
{
    PlannerTextSettings s;
    s.content = settings.text(QStringLiteral("mRecordContent"));
    s.useNewLine = settings.flag(QStringLiteral("rbRecordContentUseNewLine"));
    s.images = settings.flag(QStringLiteral("chAddImagesToRecordDesc"));
    s.usePriceDiscount = settings.flag(QStringLiteral("chUsePriceDiscount"));
    return s;
}

QString GetRecordPlannerText(const PlannerTextInput &in, const PlannerTextSettings &s)
{
    const QStringList services = listLines(in.services, s, 4);
    const QStringList products = listLines(in.products, s, 6);
    // The discounted total comes ready from the caller; without the setting the price is the plain
    // sum, 1000 of services and 500 of products making 1500.
    const double price = s.usePriceDiscount ? in.priceTotal : in.priceServices + in.priceProducts;
    QString text = s.content;
    text = ReplaceAll(text, QStringLiteral("[ИМЯ КЛИЕНТА]"), in.clientName);
    text = ReplaceAll(text, QStringLiteral("[УСЛУГИ]"), s.images ? trimmedLines(services) : endedLines(services));
    text = ReplaceAll(text, QStringLiteral("[ТОВАРЫ]"), s.images ? trimmedLines(products) : endedLines(products));
    // With pictures on, an empty comment becomes an empty pair of tags, which parses to no run at
    // all, so no speech bubble stands there without words.
    text = ReplaceAll(text, QStringLiteral("[КОММЕНТАРИЙ]"),
                      s.images ? (in.comment.isEmpty() ? QStringLiteral("<i></i>")
                                                       : picture(9) + QStringLiteral("<i>") + in.comment
                                                             + QStringLiteral("</i>"))
                               : in.comment);
    text = ReplaceAll(text, QStringLiteral("[ТЕЛЕФОН]"), (s.images ? picture(2) : QString()) + in.phone);
    text = ReplaceAll(text, QStringLiteral("[ВРЕМЯ]"), (s.images ? picture(8) : QString()) + in.timeText);
    text = ReplaceAll(text, QStringLiteral("[ИМЯ МАСТЕРА]"), in.masterName);
    text = ReplaceAll(text, QStringLiteral("[СТОИМОСТЬ]"), (s.images ? picture(3) : QString()) + FormatNumber(price));
    // Done last, so that breaks from the template, the lists and the comment are all converted;
    // shownParts() splits at them again.
    if (s.images)
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return text;
}

QString PreliminaryPlannerText(const QString &phone, const QString &comment)
{
    QString text = phone + QStringLiteral("<br><i>Предварительная запись</i>");
    if (!comment.isEmpty())
        text += QStringLiteral(". ") + comment;
    return text;
}

// Takes what follows the first colon, trimmed: "1: Anna" gives "Anna". A text without a colon
// comes back unchanged, blanks included.
QString MasterNameOfItem(const QString &item)
{
    const int colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? item : item.mid(colon + 1).trimmed();
}

// ---- The text as an item shows it ----

namespace {

QString decodeEntities(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    // The ampersand goes last: "&amp;lt;" must end as the text "&lt;", and decoding it earlier
    // would turn it into "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// The parts of a text line between its "<br>"s (a text with pictures is one line of markup).
QStringList shownParts(const QStringList &text)
{
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    QStringList parts;
    for (const QString &line : text) {
        // Empty parts are kept here ("a<br><br>b" gives three); the layout and the tooltip drop
        // the blank ones.
        if (Qt::mightBeRichText(line) || line.contains(br))
            parts << line.split(br);
        else
            parts << line;
    }
    return parts;
}

bool isRich(const QString &line)
{
    return Qt::mightBeRichText(line) || line.contains(QLatin1Char('<'));
}

// Where the phone is in a line's plain text, [first, second), or {-1, -1}: the number as it is
// written, else its digits in a row with any separators between them (a phone saved into the text
// as "+7 (958) 593-82-82" shows as the client's "79585938282"), and not inside a longer number.
QPair<int, int> phoneSpan(const QString &plain, const QString &phone)
{
    const QString p = phone.trimmed();
    if (p.isEmpty())
        return {-1, -1};
    // A hit inside a longer number is passed over and the search goes on one character later:
    // "12345" in "123456 12345" is refused at 0 and found as {7, 12}.
    for (int at = int(plain.indexOf(p)); at >= 0; at = int(plain.indexOf(p, at + 1))) {
        const int end = at + int(p.size());
        if ((at == 0 || !plain[at - 1].isDigit()) && (end >= plain.size() || !plain[end].isDigit()))
            return {at, end};
    }
    QString digits;
    for (QChar c : p)
        if (c.isDigit())
            digits += c;
    if (digits.size() < 7) // shorter is a price or a count, not a phone
        return {-1, -1};
    // From each number's first digit, the phone's digits one after another, with separators
    // between them; the number must end with the phone's last digit.
    static const QString separators = QStringLiteral(" -().");
    const int n = int(plain.size());
    for (int start = 0; start < n; ++start) {
        if (!plain[start].isDigit() || (start > 0 && plain[start - 1].isDigit()))
            continue;
        // `k` counts the phone's digits matched so far and `last` is where the latest one stood,
        // so separators after the number stay out of the span. For "79585938282" in "+7 (958)
        // 593-82-82" the search starts at 1, the last digit is at 17, and with the "+" taken in
        // the result is {0, 18}.
        int k = 0;
        int last = -1;
        for (int j = start; j < n && k < digits.size(); ++j) {
            const QChar c = plain[j];
            if (c.isDigit()) {
                if (c != digits[k])
                    break;
                ++k;
                last = j;
            } else if (!separators.contains(c)) {
                break;
            }
        }
        if (k == digits.size() && (last + 1 >= n || !plain[last + 1].isDigit())) {
            const int from = start > 0 && plain[start - 1] == QLatin1Char('+') ? start - 1 : start;
            return {from, last + 1};
        }
    }
    return {-1, -1};
}

// The line with the characters [from, to) of its plain text made a link.
PlannerTextLine withLink(const PlannerTextLine &line, int from, int to)
{
    PlannerTextLine out;
    int at = 0;
    for (const PlannerTextRun &run : line) {
        const int start = at;
        const int end = at + int(run.text.size());
        at = end;
        // Pictures have no text and do not advance the position; they pass unchanged, as do runs
        // wholly outside the span.
        if (!run.picture.isEmpty() || end <= from || start >= to) {
            out << run;
            continue;
        }
        // The span's limits within this run. For 4 to 11 in "Tel 5551234!" they are 4 and 11,
        // giving "Tel ", the linked "5551234" and "!", each with the run's italic and bold. A span
        // over several runs is linked piece by piece.
        const int a = std::max(from, start) - start;
        const int b = std::min(to, end) - start;
        PlannerTextRun part = run;
        if (a > 0) {
            part.text = run.text.left(a);
            out << part;
        }
        part.text = run.text.mid(a, b - a);
        part.link = true;
        out << part;
        if (b < run.text.size()) {
            part.text = run.text.mid(b);
            part.link = false;
            out << part;
        }
    }
    return out;
}

const QString kBullet = QStringLiteral("• ");

// Each run is measured in its own font, since bold and italic change the width; a picture takes
// one more pixel as a gap.
int runsWidth(const PlannerTextLine &line, const QFont &font, int pictureSize)
{
    int w = 0;
    for (const PlannerTextRun &run : line)
        w += run.picture.isEmpty() ? QFontMetrics(PlannerRunFont(font, run)).horizontalAdvance(run.text) : pictureSize + 1;
    return w;
}

// A cut line says so: "…" at its end, what was before it shortened to make room.
void endWithEllipsis(PlannerTextLine &out, const QFont &font, int width, int pictureSize)
{
    const QString ellipsis = QStringLiteral("…");
    const int e = QFontMetrics(font).horizontalAdvance(ellipsis);
    // Gives up one character at a time from the end until the mark fits. A picture goes whole, and
    // a run of one character is removed rather than left empty. If nothing remains, the mark
    // stands alone, or the line stays empty when even that is too wide.
    while (!out.isEmpty()) {
        if (PlannerTextLinePlain(out).endsWith(ellipsis))
            return;
        if (runsWidth(out, font, pictureSize) + e <= width) {
            out << PlannerTextRun{ellipsis, {}};
            return;
        }
        PlannerTextRun &last = out.last();
        if (!last.picture.isEmpty() || last.text.size() <= 1)
            out.removeLast();
        else
            last.text.chop(1);
    }
    if (e <= width)
        out << PlannerTextRun{ellipsis, {}};
}

// The line cut to `width`: runs that fit whole, then the first that does not, cut with "…".
PlannerTextLine fitLine(const PlannerTextLine &line, const QFont &font, int width, int pictureSize, bool *cut)
{
    PlannerTextLine out;
    int x = 0;
    for (const PlannerTextRun &run : line) {
        if (!run.picture.isEmpty()) {
            // The gap after a picture is not counted here, so one that ends exactly at the edge
            // still fits.
            if (x + pictureSize > width) {
                *cut = true;
                endWithEllipsis(out, font, width, pictureSize);
                break;
            }
            out << run;
            x += pictureSize + 1;
            continue;
        }
        const QFontMetrics fm(PlannerRunFont(font, run));
        const int w = fm.horizontalAdvance(run.text);
        if (x + w <= width) {
            out << run;
            x += w;
            continue;
        }
        *cut = true;
        PlannerTextRun part = run;
        // The room left can be -1, when a picture ended at the edge and its gap went past it,
        // hence the lower limit of 0. An empty result means nothing of this run fits, and the
        // earlier runs must make room for the mark.
        part.text = fm.elidedText(run.text, Qt::ElideRight, std::max(0, width - x));
        if (part.text.isEmpty())
            endWithEllipsis(out, font, width, pictureSize);
        else
            out << part;
        break;
    }
    return out;
}

// What of a service's name a cut bullet line still shows: the text after the bullet, without "…".
int namePartShown(const PlannerTextLine &line)
{
    // Counts characters, not pixels: "• An…" gives 2 and "• A…" gives 1, which the layout takes as
    // too little to be worth the bullet.
    QString plain = PlannerTextLinePlain(line);
    if (plain.startsWith(kBullet))
        plain = plain.mid(kBullet.size());
    plain.remove(QStringLiteral("…"));
    return int(plain.trimmed().size());
}

} // namespace

// Italic, bold and underline are set both ways, so a bold base font does not make an ordinary run
// bold. Text must be drawn with this font for the measured widths to hold.
QFont PlannerRunFont(const QFont &font, const PlannerTextRun &run)
{
    QFont f = font;
    f.setItalic(run.italic);
    f.setBold(run.bold);
    f.setUnderline(run.link);
    return f;
}

PlannerTextLine PlannerTextLineRuns(const QString &line)
{
    // A plain line becomes one run as it is, with no entities decoded and no blanks collapsed; an
    // empty one has no runs.
    if (!isRich(line))
        return line.isEmpty() ? PlannerTextLine{} : PlannerTextLine{PlannerTextRun{line, {}}};
    static const QRegularExpression tag(QStringLiteral("<\\s*(/?)\\s*([a-zA-Z]+)([^>]*)>"));
    static const QRegularExpression src(QStringLiteral("src\\s*=\\s*[\"']?([^\"' >]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    PlannerTextLine runs;
    // Depths rather than flags: in "<i><i>a</i>b</i>" the "b" is still italic. A stray closing tag
    // stops at 0 and cannot cancel a later opening one.
    int italic = 0;
    int bold = 0;
    int at = 0;
    auto addText = [&](const QString &raw) {
        // Markup collapses runs of blanks into one, as the text document did.
        QString text = decodeEntities(QString(raw).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")));
        if (text.isEmpty())
            return;
        // Text that looks like the run before it is joined to it, so tags ignored here do not
        // split a line: "a<u>b</u>c" is the single run "abc".
        if (!runs.isEmpty() && runs.last().picture.isEmpty() && runs.last().italic == (italic > 0)
            && runs.last().bold == (bold > 0))
            runs.last().text += text;
        else
            runs << PlannerTextRun{text, QString(), italic > 0, bold > 0};
    };
    for (auto it = tag.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        addText(line.mid(at, m.capturedStart() - at));
        at = int(m.capturedEnd());
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        if (name == QLatin1String("i") || name == QLatin1String("em"))
            italic = std::max(0, italic + (closing ? -1 : 1));
        else if (name == QLatin1String("b") || name == QLatin1String("strong"))
            bold = std::max(0, bold + (closing ? -1 : 1));
        else if (name == QLatin1String("img") && !closing) {
            const QRegularExpressionMatch s = src.match(m.captured(3));
            if (s.hasMatch())
                runs << PlannerTextRun{QString(), s.captured(1)};
        }
    }
    addText(line.mid(at));
    return runs;
}

QString PlannerTextLinePlain(const PlannerTextLine &line)
{
    QString plain;
    for (const PlannerTextRun &run : line)
        plain += run.text;
    return plain;
}

// Looks at the whole text, with no regard to width or line limit, so it can be true where the
// layout has cut the phone away. A number broken by a "<br>" is not found.
bool PlannerTextShowsPhone(const QStringList &text, const QString &phone)
{
    for (const QString &part : shownParts(text))
        if (phoneSpan(PlannerTextLinePlain(PlannerTextLineRuns(part)), phone).first >= 0)
            return true;
    return false;
}

PlannerTextLayout LayoutPlannerText(const QStringList &text, const QString &phone, const QFont &font, int width,
                                    int maxLines, int pictureSize)
{
    PlannerTextLayout out;
    bool phoneFound = false;
    for (const QString &part : shownParts(text)) {
        PlannerTextLine line = PlannerTextLineRuns(part);
        QString plain = PlannerTextLinePlain(line);
        // A line of nothing but blanks (or a picture with nothing beside it) takes no room.
        if (plain.trimmed().isEmpty())
            continue;
        // Checked after the blank test, so blank lines at the end do not count as a cut. Lines
        // dropped further down do not use up the limit either.
        if (out.lines.size() >= maxLines) {
            out.cut = true;
            break;
        }
        // Leading blanks of a line are the template's, not the text's.
        if (!line.isEmpty() && line.first().picture.isEmpty()) {
            QString &t = line.first().text;
            int k = 0;
            while (k < t.size() && t[k].isSpace())
                ++k;
            t.remove(0, k);
            if (t.isEmpty())
                line.removeFirst();
        }
        bool linked = false;
        if (!phoneFound) {
            // The plain text is taken anew because the leading blanks are gone now; positions in
            // `plain` would mark the wrong characters. Linking comes before cutting, so a
            // shortened phone is still a link.
            const QPair<int, int> span = phoneSpan(PlannerTextLinePlain(line), phone);
            if (span.first >= 0) {
                line = withLink(line, span.first, span.second);
                phoneFound = linked = true;
            }
        }
        bool cut = false;
        PlannerTextLine shown = fitLine(line, font, width, pictureSize, &cut);
        if (cut && !line.isEmpty() && line.first().picture.isEmpty() && line.first().text.startsWith(kBullet)
            && namePartShown(shown) < 2) {
            // The bullet gives its room to the name.
            PlannerTextLine bare = line;
            bare.first().text.remove(0, kBullet.size());
            // When the phone follows the bullet directly, the link has split the bullet into a run
            // of its own, which is now empty.
            if (bare.first().text.isEmpty())
                bare.removeFirst();
            // Cut again from the full line, not from the shortened one. fitLine() only ever sets
            // the flag, so the line counts as cut even if the bare name fits whole.
            shown = fitLine(bare, font, width, pictureSize, &cut);
        }
        out.cut = out.cut || cut;
        // A picture or "…" alone tells the reader nothing, so the line is left out and only the
        // flag reports it.
        if (PlannerTextLinePlain(shown).trimmed().isEmpty() || PlannerTextLinePlain(shown) == QStringLiteral("…")) {
            out.cut = true;
            continue;
        }
        // Taken before the line is appended, so it is that line's own index. If the phone's line
        // was dropped above, no later line takes its place.
        if (linked)
            out.phoneLine = int(out.lines.size());
        out.lines << shown;
    }
    return out;
}

QString PlannerItemToolTip(const QString &hint, const QStringList &text, bool cut)
{
    if (!cut)
        return hint;
    QStringList lines;
    // Uses the uncut text. The result is markup, so a plain part is escaped to keep characters
    // such as "&" literal, while a part with tags goes in as it is.
    for (const QString &part : shownParts(text))
        if (!PlannerTextLinePlain(PlannerTextLineRuns(part)).trimmed().isEmpty())
            lines << (isRich(part) ? part : part.toHtmlEscaped());
    if (lines.isEmpty())
        return hint;
    return hint.isEmpty() ? lines.join(QStringLiteral("<br>")) : hint + QStringLiteral("<hr>") + lines.join(QStringLiteral("<br>"));
}

} // namespace velvena
