#pragma once

#include <QString>
#include <QXmlStreamReader>

#include <map>

namespace brimlow::testing {

// What a peer learns of one interface from an object's introspection: each member as
// "method Name", "signal Name" or "property Name", mapped to its signature (a method's arguments
// in, then "->" and its arguments out when it has any; a property's type).
using BusMembers = std::map<QString, QString>;

inline BusMembers membersOf(const QString& introspection, const QString& interface) {
    BusMembers members;
    QXmlStreamReader xml(introspection);
    bool inInterface = false;
    QString member;
    QString in;
    QString out;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto attribute = [&](const char* name) { return xml.attributes().value(QLatin1String(name)); };
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("interface")) {
                inInterface = attribute("name") == interface;
            } else if (!inInterface) {
                continue;
            } else if (name == QLatin1String("method") || name == QLatin1String("signal")) {
                member = name.toString() + u' ' + attribute("name").toString();
                in.clear();
                out.clear();
            } else if (name == QLatin1String("property")) {
                members[QStringLiteral("property ") + attribute("name").toString()] =
                    attribute("type").toString() + u' ' + attribute("access").toString();
            } else if (name == QLatin1String("arg")) {
                (attribute("direction") == QLatin1String("out") ? out : in) += attribute("type");
            }
        } else if (xml.isEndElement() && inInterface &&
                   (xml.name() == QLatin1String("method") || xml.name() == QLatin1String("signal"))) {
            members[member] = out.isEmpty() ? in : in + QStringLiteral("->") + out;
        }
    }
    return members;
}

} // namespace brimlow::testing
