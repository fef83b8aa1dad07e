#pragma once

#include <QLocale>

#include <clocale>
#include <locale>
#include <string>

namespace kelvora::test {

// While alive, every locale a formatter might consult writes decimals with a
// comma: Qt's default, the C++ global locale and, where one is installed,
// the C library's.
class CommaLocale {
public:
    CommaLocale() : m_cNumeric(std::setlocale(LC_NUMERIC, nullptr)) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
                break;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, m_cNumeric.c_str());
        std::locale::global(m_cpp);
        QLocale::setDefault(QLocale::c());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

private:
    struct CommaPoint final : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::string m_cNumeric;
    std::locale m_cpp = std::locale();
};

} // namespace kelvora::test
