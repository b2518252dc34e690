/*
 * Pins down the scrambling of stored texts: ScrambleBuffer changes bytes in place with a numeric
 * key, and the letter functions also turn each byte into two letters from A to P. Scrambling is
 * its own inverse, so the same key leads back to the plain bytes. The tests compare fixed outputs,
 * the reduction of large keys, the letter coding and the treatment of texts with a wrong length,
 * and then run whole records and strings through both directions.
 */
#include "foundation/utCrypt.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Blank, umlaut (Windows-1252), zero byte and 0xFF: the bytes a stored text may hold.
const QByteArray Plain = QByteArray("Geheim! \xE4\x00\xFF", 11);

std::vector<std::uint8_t> bytesOf(const QByteArray &b)
{
    return {b.begin(), b.end()};
}

// Takes the vector by value, so the caller's bytes stay unchanged and one input can be scrambled
// with several keys.
std::vector<std::uint8_t> scrambled(std::vector<std::uint8_t> bytes, double key)
{
    ScrambleBuffer(bytes, key);
    return bytes;
}

} // namespace

// These letters are what stored settings and report files hold. If this test fails,
// the keystream changed and existing files can no longer be read: undo the change.
TEST(UtCryptTest, GoldenVectorsPinTheKeystream)
{
    struct Case
    {
        double key;
        const char *letters;
    };
    const Case cases[] = {
        {CryptKeys::DatasourceLogin, "BDBMABIPNLAKIJDCKDPDCO"},
        {CryptKeys::ReportCells, "NOPEMLPMJAGJJGPACIOKND"},
        {CryptKeys::BalancePasswords, "MOKJELJNAJCLIJPNABMDBP"},
        {0.0, "PGABIJGLDONMILFDANKGPJ"},
        {1000.0, "AAOEPHMMBEOEHBPDCDKPCP"},
        {-1000.0, "AOBKIDLCOCDPFHGBOEPOHF"},
        {2.5, "KLIENDFMNACMKNDCPDLFBG"},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> data = bytesOf(Plain);
        QByteArray text;
        ScrambleToLetters(data, text, c.key);
        EXPECT_EQ(text, QByteArray(c.letters)) << "key " << c.key;

        // Filled with 0xAA so that a byte left unwritten shows up in the comparison.
        std::vector<std::uint8_t> back(data.size(), 0xAA);
        LettersToUnscrambled(back, text, c.key);
        // Compared with a fresh copy of the plain text and not with data, so the check does not
        // depend on what ScrambleToLetters leaves in its input.
        EXPECT_EQ(back, bytesOf(Plain)) << "key " << c.key;
    }
    QByteArray text;
    ScrambleString("Passwort", text, CryptKeys::BalancePasswords);
    EXPECT_EQ(text, QByteArray("NJKNFAILBHCJNKKJ"));
}

TEST(UtCryptTest, KeysAboveTheBoundAreReducedToTheNearestMultiple)
{
    // With equal input and equal length the results can differ only through the key, so equal
    // output means that both keys were reduced to the same value.
    const std::vector<std::uint8_t> zeros(64, 0);
    // B itself is used as it is; B + 1 is reduced to 1
    EXPECT_NE(scrambled(zeros, 1000.0), scrambled(zeros, 0.0));
    EXPECT_EQ(scrambled(zeros, 1001.0), scrambled(zeros, 1.0));
    EXPECT_EQ(scrambled(zeros, CryptKeys::DatasourceLogin), scrambled(zeros, -81.0));
    // halves go to the even multiple: 1500 -> 1500 - 2000, 2500 -> 2500 - 2000
    EXPECT_EQ(scrambled(zeros, 1500.0), scrambled(zeros, -500.0));
    // The 1500 case tells the rounding rule apart from a plain remainder: std::fmod would give 500
    // for both keys, while rounding to the nearest even multiple, as std::remainder does, gives
    // -500 and 500.
    EXPECT_EQ(scrambled(zeros, 2500.0), scrambled(zeros, 500.0));
}

TEST(UtCryptTest, ScrambleTwiceRestoresAndKeysDiffer)
{
    // Besides ordinary keys the list holds huge values, NaN and infinity. The reduction has no
    // useful result for the last two, yet scrambling must still change the data and be reversible.
    const double keys[] = {CryptKeys::DatasourceLogin,
                           0.0,
                           1.0,
                           999.0,
                           -250.0,
                           2.5,
                           1e30,
                           -1e30,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
    auto *random = QRandomGenerator::global();
    for (double key : keys) {
        std::vector<std::uint8_t> data(600);
        for (auto &b : data)
            b = static_cast<std::uint8_t>(random->bounded(256));
        const auto once = scrambled(data, key);
        EXPECT_NE(once, data) << "key " << key;
        // The second pass uses the same function and key as the first and has to give back the
        // original bytes.
        EXPECT_EQ(scrambled(once, key), data) << "key " << key;
    }
    const std::vector<std::uint8_t> zeros(32, 0);
    EXPECT_NE(scrambled(zeros, CryptKeys::ReportCells),
              scrambled(zeros, CryptKeys::BalancePasswords));
    // equal bytes at different positions scramble differently
    const auto stream = scrambled(zeros, CryptKeys::ReportCells);
    EXPECT_NE(stream[0], stream[1]);
}

TEST(UtCryptTest, LettersAreAToPTwoPerByteHighNibbleFirst)
{
    // unscrambling with the key and scrambling again gives the raw letter pairs
    std::array<std::uint8_t, 3> raw{};
    LettersToUnscrambled(raw, "AAPPEN", 7.0);
    ScrambleBuffer(raw, 7.0);
    // A stands for 0 and P for 15, so AA is 0x00, PP is 0xFF, and EN is 4 and 13, which makes
    // 0x4D.
    EXPECT_EQ(raw, (std::array<std::uint8_t, 3>{0x00, 0xFF, 0x4D}));

    // Covers all 256 byte values. Scrambled, they must give exactly two letters each, 512 in
    // total.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    QByteArray text;
    ScrambleToLetters(all, text, CryptKeys::ReportCells);
    ASSERT_EQ(text.size(), 512);
    for (char c : text)
        EXPECT_TRUE(c >= 'A' && c <= 'P') << c;
}

TEST(UtCryptTest, WrongLengthTextGivesZerosAndNeverOverruns)
{
    // the buffer sits between guard bytes that must survive every call
    struct Guarded
    {
        std::array<std::uint8_t, 8> before;
        std::array<std::uint8_t, 3> buffer;
        std::array<std::uint8_t, 8> after;
    };
    std::vector<std::uint8_t> three = bytesOf("abc");
    QByteArray good;
    ScrambleToLetters(three, good, CryptKeys::DatasourceLogin);

    // Three bytes need exactly six letters, and none of these texts has that length. The one with
    // eight begins with six valid letters, so a decoder that used just the part that fits would
    // fail here.
    const QByteArray texts[] = {QByteArray(),          "ABCDE",     "ABCDEFG", good + "AA",
                                QByteArray(5000, 'P'), good.left(4)};
    for (const QByteArray &text : texts) {
        Guarded g;
        g.before.fill(0x5A);
        g.after.fill(0xA5);
        // A value other than zero beforehand, so that the zeros checked below must have been
        // written by the call.
        g.buffer.fill(0x77);
        LettersToUnscrambled(g.buffer, text, CryptKeys::DatasourceLogin);
        EXPECT_EQ(g.buffer, (std::array<std::uint8_t, 3>{0, 0, 0})) << text.constData();
        EXPECT_EQ(g.before,
                  (std::array<std::uint8_t, 8>{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));
        EXPECT_EQ(g.after,
                  (std::array<std::uint8_t, 8>{0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}));
    }
    Guarded g;
    g.after.fill(0xA5);
    // The counterpart with the right length: six letters restore the three bytes and leave the
    // guard behind the buffer alone.
    LettersToUnscrambled(g.buffer, good, CryptKeys::DatasourceLogin);
    EXPECT_EQ(g.buffer, (std::array<std::uint8_t, 3>{'a', 'b', 'c'}));
    EXPECT_EQ(g.after[0], 0xA5);

    // Count 0: empty letters, and an empty text leaves nothing to write
    QByteArray text = "x";
    // The text held "x" before, so this shows that old content is replaced and not added to.
    ScrambleToLetters({}, text, 1.0);
    EXPECT_TRUE(text.isEmpty());
    LettersToUnscrambled({}, QByteArray(), 1.0);
}

TEST(UtCryptTest, LoginRecordRoundTrip)
{
    // the data-source login: user and password as short strings of up to 20 characters
#pragma pack(push, 1)
    struct Login
    {
        std::uint8_t userLen;
        char user[20];
        std::uint8_t passwordLen;
        char password[20];
    };
#pragma pack(pop)
    static_assert(sizeof(Login) == 42);
    // Clearing the record gives the unused ends of both character arrays a defined value, which
    // the memcmp over the whole record relies on.
    Login login{};
    login.userLen = 5;
    memcpy(login.user, "admin", 5);
    login.passwordLen = 6;
    memcpy(login.password, "geh\xE4im", 6);
    const Login original = login;

    QByteArray text;
    ScrambleToLetters(RecordBytes(login), text, CryptKeys::DatasourceLogin);
    EXPECT_EQ(text.size(), 84);
    EXPECT_FALSE(text.contains("admin"));

    Login read;
    memset(&read, 0x33, sizeof read);
    LettersToUnscrambled(RecordBytes(read), text, CryptKeys::DatasourceLogin);
    EXPECT_EQ(memcmp(&read, &original, sizeof read), 0);

    // an empty setting gives an empty user and password
    LettersToUnscrambled(RecordBytes(read), QByteArray(), CryptKeys::DatasourceLogin);
    EXPECT_EQ(read.userLen, 0);
    EXPECT_EQ(read.passwordLen, 0);
}

TEST(UtCryptTest, StringsRoundTripWithBlanksAndZeros)
{
    for (int len = 0; len <= 255; ++len) {
        QByteArray s(len, '\0');
        for (int i = 0; i < len; ++i)
            s[i] = static_cast<char>((i * 37 + len) % 256);
        if (len > 2)
            s[len - 1] = ' ';
        QByteArray text;
        ScrambleString(s, text, CryptKeys::BalancePasswords);
        ASSERT_EQ(text.size(), 2 * len);
        QByteArray back;
        UnscrambleString(text, back, CryptKeys::BalancePasswords);
        ASSERT_EQ(back, s) << "length " << len;
    }

    struct Case
    {
        QByteArray s;
        int len;
        QByteArray expected;
    };
    // The text is filled with blanks or cut to the requested length, and that length is itself
    // limited to 255: 300 characters with a length of 400 come back as 255.
    const Case padded[] = {
        {"abc", 6, "abc   "},
        {"abcdef", 3, "abc"},
        {"abc", 0, ""},
        {QByteArray(300, 'x'), 255, QByteArray(255, 'x')},
        {QByteArray(300, 'x'), 400, QByteArray(255, 'x')},
    };
    for (const Case &c : padded) {
        QByteArray text;
        ScrambleStringPadded(c.s, c.len, text, 42.0);
        QByteArray back;
        UnscrambleString(text, back, 42.0);
        EXPECT_EQ(back, c.expected) << c.len;
    }

    // an odd letter count gives (length div 2) zero characters
    QByteArray text;
    ScrambleString("secret", text, 42.0);
    QByteArray back;
    // "secret" gives 12 letters. With one cut off, 11 div 2 = 5 zero characters come back, not the
    // five characters that could still be decoded.
    UnscrambleString(text.left(11), back, 42.0);
    EXPECT_EQ(back, QByteArray(5, '\0'));
}
