#pragma once

#include <QLatin1String>
#include <QStringList>

// Values fixed into the program for one deployment. These are neutral placeholders; an
// operator's build replaces them here and nowhere else.
namespace BuiltIns {

// With the application name "Korvain" it selects where the settings store lives.
inline constexpr char OrganisationName[] = "Korvain";

// The server list of a fresh installation, in this order: addresses as typed, without scheme.
inline constexpr const char *DefaultServers[] = {
    "chat.example.org",
    "chat.example.net",
};

// Host of the product's support web page; the page is "https://" + host + "/support".
inline constexpr char SupportHost[] = "support.example.org";

// Resource names, under ":/certificate/", of the server operator's two root certificates; the
// build embeds the files that KORVAIN_OPERATOR_CA_1 and KORVAIN_OPERATOR_CA_2 name.
inline constexpr const char *OperatorRootCertificates[] = {
    "operator-root-1.pem",
    "operator-root-2.pem",
};

inline QStringList defaultServers()
{
    QStringList servers;
    for (const char *server : DefaultServers)
        servers << QLatin1String(server);
    return servers;
}

} // namespace BuiltIns
