/*
 * Runs pdftotext as a child process, lets it write its result beside the PDF and scans that file
 * into one flat vector. The lookups work on that vector alone, so a test reads the PDF once and
 * can query it repeatedly. A failing tool or unreadable file is reported as a non-fatal test
 * failure, and parsing still goes on.
 */
#pragma once

// The words of a PDF with their boxes, as poppler's pdftotext finds them; for the tests
// of printed lists.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <vector>

namespace PdfText {

using namespace Qt::Literals::StringLiterals;

struct Word
{
    int page;
    // y grows downwards, so y1 is the top edge and y2 the bottom one.
    double x1, y1, x2, y2;
    QString text;
};

// The words of a PDF with their boxes (pdftotext -bbox), pages counted from 1.
inline std::vector<Word> pdfWords(const QString &pdf)
{
    const QString html = pdf + u".html"_s;
    QProcess p;
    p.start(u"pdftotext"_s, {u"-bbox"_s, pdf, html});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(html);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << html.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    // Page tags and words are matched in one pass, so each word gets the number of the page tag
    // last seen.
    static const QRegularExpression re(
        u"<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
        u"yMax=\"([\\d.]+)\">([^<]*)</word>"_s);
    std::vector<Word> words;
    int page = 0;
    for (const QRegularExpressionMatch &m : re.globalMatch(text)) {
        if (m.captured(0) == u"<page "_s) {
            ++page;
            continue;
        }
        QString w = m.captured(5);
        w.replace(u"&amp;"_s, u"&"_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s);
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble(), w});
    }
    return words;
}

inline std::vector<Word> find(const std::vector<Word> &words, const QString &text)
{
    std::vector<Word> found;
    for (const Word &w : words) {
        if (w.text == text)
            found.push_back(w);
    }
    return found;
}

// Takes the highest page that carries a word: blank pages at the end do not count, and no words
// give 0.
inline int pages(const std::vector<Word> &words)
{
    int n = 0;
    for (const Word &w : words)
        n = std::max(n, w.page);
    return n;
}

} // namespace PdfText
