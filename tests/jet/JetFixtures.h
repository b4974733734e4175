#pragma once

#include "JetWriter.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Jet files of the older phone book, each with the table it must give or the error it must give.
namespace jetfixture {

struct Fixture {
    QString name; // also a file name: letters, digits and dashes
    QByteArray file;
    std::optional<int> codePage; // the code page the reader is told to use instead of the header's
    std::vector<Row> rows;       // the table it must give, in order...
    QString error;               // ...or, when not empty, the error it must give
};

std::vector<Fixture> fixtures();

} // namespace jetfixture
