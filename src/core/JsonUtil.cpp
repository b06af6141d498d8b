/*
 * Parses JSON text into objects and reads typed members from them, reporting each outcome through
 * ok and error. The scalar and array getters go through readMember, which looks the key up with
 * findMember and then applies the type test it was given; getObject calls findMember directly
 * because it accepts more than one type. A success clears error, so a caller that reads several
 * members must test ok after each call, or the next success hides the failure.
 */
#include "JsonUtil.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// Numbers are cut toward zero; values beyond the target range saturate at its bounds.
template <typename Int> Int truncatedNumber(const QJsonValue &value)
{
    // Qt keeps a JSON integer that fits 64 bits as an integer, and toVariant then yields LongLong.
    // Going through double would round large values: 9007199254740993 would become
    // 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        const qint64 exact = variant.toLongLong();
        // For int the bounds are widened to 64 bits in these comparisons, so 3000000000 is found
        // too large and gives 2147483647 instead of wrapping in the cast.
        if (exact < std::numeric_limits<Int>::min())
            return std::numeric_limits<Int>::min();
        if (exact > std::numeric_limits<Int>::max())
            return std::numeric_limits<Int>::max();
        return static_cast<Int>(exact);
    }
    // Numbers held as double arrive here: 2.9 gives 2 and -2.9 gives -2.
    const double truncated = std::trunc(value.toDouble());
    // The bounds of a 64-bit type are not exactly representable as double; compare against powers of two.
    const double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    // This is 2^31 for int and 2^63 for qint64, one more than the highest value, hence the >=
    // below. It holds for signed types only; an unsigned one would make both limits 0. Casting a
    // double outside the target range is undefined, so NaN and both limits must be dealt with
    // before the final cast.
    const double beyondHighest = -lowest;
    if (std::isnan(truncated))
        return 0;
    if (truncated < lowest)
        return std::numeric_limits<Int>::min();
    if (truncated >= beyondHighest)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(truncated);
}

} // namespace

// Malformed text, a top-level array and the empty object "{}" all count as failures, so a result
// with ok set has at least one member.
QJsonObject JsonUtil::parseObject(const QByteArray &json, bool &ok, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        error = QStringLiteral("json document parse error: %1 (code=%2, pos=%3)")
                    .arg(parseError.errorString())
                    .arg(static_cast<int>(parseError.error))
                    .arg(parseError.offset);
        ok = false;
        return {};
    }
    if (document.isObject()) {
        const QJsonObject object = document.object();
        if (object.isEmpty()) {
            error = QStringLiteral("json document is an empty object");
            ok = false;
        } else {
            success(ok, error);
        }
        return object;
    }
    error = QStringLiteral("json document is not an object");
    ok = false;
    return {};
}

QJsonObject JsonUtil::parseObjectFromString(const QString &json, bool &ok, QString &error)
{
    return parseObject(json.toUtf8(), ok, error);
}

// A 0 with ok true can also mean that an optional key is missing. A member that is present with
// another type, null included, fails even when it is optional.
int JsonUtil::getInt(QJsonObject object, const QString &key, bool required, bool &ok, QString &error)
{
    QJsonValue member;
    if (!readMember(object, key, required, ok, error, &QJsonValue::isDouble, "': value is not a number", member))
        return 0;
    return truncatedNumber<int>(member);
}

qint64 JsonUtil::getInt64(QJsonObject object, const QString &key, bool required, bool &ok, QString &error)
{
    QJsonValue member;
    if (!readMember(object, key, required, ok, error, &QJsonValue::isDouble, "': value is not a number", member))
        return 0;
    return truncatedNumber<qint64>(member);
}

// The && evaluates toBool only after a bool was read, so a failure and a missing optional key both
// give false; ok tells them apart.
bool JsonUtil::getBool(QJsonObject object, const QString &key, bool required, bool &ok, QString &error)
{
    QJsonValue member;
    return readMember(object, key, required, ok, error, &QJsonValue::isBool, "': value is not a bool", member) &&
           member.toBool();
}

QString JsonUtil::getString(QJsonObject object, const QString &key, bool required, bool &ok, QString &error)
{
    QJsonValue member;
    if (!readMember(object, key, required, ok, error, &QJsonValue::isString, "': value is not a string", member))
        return {};
    return member.toString();
}

QJsonObject JsonUtil::getObject(QJsonObject object, const QString &key, bool required, bool &ok, QString &error)
{
    QJsonValue member;
    if (!findMember(object, key, required, ok, error, member))
        return {};
    if (member.isObject()) {
        success(ok, error);
        return member.toObject();
    }
    // Optional objects may be sent as null or as an empty string.
    const bool emptyStandIn = member.isNull() || (member.isString() && member.toString().isEmpty());
    // With required false, {"a":null} and {"a":""} both read as an empty object with ok true; with
    // required true both end in the type error below.
    if (!required && emptyStandIn) {
        success(ok, error);
        return {};
    }
    typeError(key, "': value is not a json object", ok, error);
    return {};
}

QJsonArray JsonUtil::getArray(QJsonObject object, const QString &key, bool required, bool &ok, QString &error)
{
    QJsonValue member;
    if (!readMember(object, key, required, ok, error, &QJsonValue::isArray, "': value is not a json array", member))
        return {};
    return member.toArray();
}

// An undefined value, such as QJsonArray::at returns for an index out of range, gets its own error
// text to set it apart from a value of the wrong type.
QJsonObject JsonUtil::toObject(QJsonValue value, bool &ok, QString &error)
{
    if (value.isUndefined()) {
        error = QStringLiteral("json value: undefinded");
        ok = false;
        return {};
    }
    if (!value.isObject()) {
        error = QStringLiteral("json value: is not a json object");
        ok = false;
        return {};
    }
    success(ok, error);
    return value.toObject();
}

QString JsonUtil::toCompactString(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool JsonUtil::findMember(const QJsonObject &object, const QString &key, bool required, bool &ok, QString &error,
                          QJsonValue &member)
{
    // This fails whatever required says: an optional key read from {} sets ok to false, while the
    // same key missing from {"x":1} sets it to true.
    if (object.isEmpty()) {
        error = QStringLiteral("json object is empty");
        ok = false;
        return false;
    }
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        if (required) {
            error = QStringLiteral("json object: missing key: '%1'").arg(key);
            ok = false;
        } else {
            success(ok, error);
        }
        return false;
    }
    member = it.value();
    return true;
}

bool JsonUtil::readMember(const QJsonObject &object, const QString &key, bool required, bool &ok, QString &error,
                          bool (QJsonValue::*accepts)() const, const char *typeErrorEnding, QJsonValue &member)
{
    if (!findMember(object, key, required, ok, error, member))
        return false;
    // accepts points to a QJsonValue test such as isString. The ending starts with the quote that
    // closes the key, so "op" gives "json object: key 'op': value is not a string".
    if (!(member.*accepts)()) {
        typeError(key, typeErrorEnding, ok, error);
        return false;
    }
    success(ok, error);
    return true;
}

void JsonUtil::typeError(const QString &key, const char *ending, bool &ok, QString &error)
{
    error = QStringLiteral("json object: key '") + key + QLatin1String(ending);
    ok = false;
}

void JsonUtil::success(bool &ok, QString &error)
{
    ok = true;
    error.clear();
}
