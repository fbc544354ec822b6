#pragma once

#include "update/UpdateItem.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace brimlow::UpdateFeed {

// The XML namespace of the feed's own elements and attributes.
inline constexpr const char* xmlNamespace = "urn:net.quillonworks.brimlow:update-feed:1";

// Reads a feed document:
//
//   <rss version="2.0" xmlns:brimlow="urn:net.quillonworks.brimlow:update-feed:1">
//     <channel>
//       <item>
//         <brimlow:version>1.4.2</brimlow:version>             numbers joined by dots
//         <brimlow:build>57</brimlow:build>                    a number
//         <brimlow:architecture>x86_64</brimlow:architecture>  optional: letters, digits and "_"
//         <link>https://...</link>                             optional information page
//         <brimlow:releaseNotesLink>..</brimlow:releaseNotesLink>          optional
//         <brimlow:fullReleaseNotesLink>..</brimlow:fullReleaseNotesLink>  optional
//         <enclosure url="https://..." length="123"            exactly one; length in bytes
//                    brimlow:edSignature="<base64 of 64 bytes>"
//                    brimlow:deltaFrom="56"/>                  only on a patch of one earlier build
//         <brimlow:deltas><enclosure .../>...</brimlow:deltas> optional patches
//       </item>
//     </channel>
//   </rss>
//
// An item without the architecture element is for the architecture its artifact's name gives,
// ".../Brimlow-1.4.2-57-linux-x86_64.tar.gz", if any. Other elements are ignored. Throws UpdateError
// feedInvalid for a document that is not well-formed or an item that misses or repeats a required part or
// holds a value of the wrong form.
std::vector<UpdateItem> parse(const QByteArray& document);

// The item with the highest build above `build` (the first of equals) among those that name
// `architecture` or no architecture, if any.
std::optional<UpdateItem> newestAfter(const std::vector<UpdateItem>& items, std::uint64_t build,
                                      const QString& architecture);

} // namespace brimlow::UpdateFeed
