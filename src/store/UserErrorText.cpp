#include "store/UserErrorText.h"

#include "api/Errors.h"
#include "api/Json.h"
#include "store/Disk.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace {

// The detail of a server answer as a sentence. Upper-casing takes the first user-perceived character
// whole and may give several characters ("ß" becomes "SS").
QString sentenceOf(const QString& detail)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, detail);
    const qsizetype firstEnd = detail.isEmpty() ? 0 : graphemes.toNextBoundary();
    QString text = detail.left(firstEnd).toUpper() + detail.mid(firstEnd);
    if (!detail.endsWith(u'.'))
        text += u'.';
    return text;
}

}  // namespace

QString errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.errorDescription();
    } catch (const TransportError& transportError) {
        return transportError.description();
    } catch (const json::DecodingError& decodingError) {
        return decodingError.description();
    } catch (const DiskError& diskError) {
        return diskError.description();
    } catch (const CancellationError&) {
        return QCoreApplication::translate("Errors", "The operation was cancelled.");
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QCoreApplication::translate("Errors", "An unknown error occurred.");
    }
}

QString userErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return sentenceOf(apiError.detail());
    } catch (...) {
        return errorDescription(error);
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}
