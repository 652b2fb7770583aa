#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Write PACKAGE.spdx.json beside PACKAGE: its SPDX 2.3 software bill of
materials, created at EPOCH (SOURCE_DATE_EPOCH) like the package. No tool
in Debian writes one from what this build knows, so it is written here.

    sbom.py PACKAGE NAME VERSION EPOCH [LINKED]

With LINKED, packaging/linked.cmake's list (the program's line, then one
line for each Debian package the link put code of into it), the package
contains the program A, which contains each of those packages. Without
it, PACKAGE is A's source archive, A's own source alone.
"""

import datetime
import hashlib
import json
import os
import sys
import urllib.parse
import uuid


def spdx_id(*parts):
    return "SPDXRef-" + "".join(c if c.isalnum() or c in ".-" else "-"
                                for c in "-".join(parts))


def entry(spdx, name, version, licence, purpose, supplier="The A authors",
          **more):
    return {"SPDXID": spdx, "name": name, "versionInfo": version,
            "supplier": f"Organization: {supplier}",
            "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
            "licenseConcluded": licence, "licenseDeclared": licence,
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": purpose, **more}


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__.split("\n\n")[1])
    path, name, version, epoch = sys.argv[1:5]
    with open(path, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest()
    file_name = os.path.basename(path)
    rows = []
    if len(sys.argv) == 6:
        with open(sys.argv[5], encoding="utf-8") as file:
            rows = [line.rstrip("\n").split("\t") for line in file]
    licence = rows[0][5] if rows else "MIT"
    purpose = ("INSTALL" if file_name.endswith((".deb", ".rpm"))
               else "ARCHIVE" if rows else "SOURCE")
    whole = entry(spdx_id("Package", file_name), name, version, licence,
                  purpose, packageFileName=file_name,
                  checksums=[{"algorithm": "SHA256",
                              "checksumValue": digest}])
    packages = [whole]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT",
                      "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": whole["SPDXID"]}]
    if rows:
        program = entry(spdx_id("A"), "A", version, licence, "APPLICATION",
                        licenseDeclared="MIT")
        packages.append(program)
        relationships.append({"spdxElementId": whole["SPDXID"],
                              "relationshipType": "CONTAINS",
                              "relatedSpdxElement": program["SPDXID"]})
        for (package, package_version, arch, source, source_version,
             package_licence, maintainer) in rows[1:]:
            who, _, address = maintainer.partition(" <")
            component = entry(
                spdx_id("Component", package, arch), package,
                package_version, package_licence, "LIBRARY",
                f"{who} ({address.rstrip('>')})" if address else who,
                licenseConcluded="NOASSERTION",
                sourceInfo=f"built from Debian source package {source} "
                f"{source_version}",
                externalRefs=[{
                    "referenceCategory": "PACKAGE-MANAGER",
                    "referenceType": "purl",
                    "referenceLocator": "pkg:deb/debian/"
                    f"{urllib.parse.quote(package, safe='')}@"
                    f"{urllib.parse.quote(package_version, safe='')}"
                    f"?arch={arch}"}])
            packages.append(component)
            relationships.append({"spdxElementId": program["SPDXID"],
                                  "relationshipType": "CONTAINS",
                                  "relatedSpdxElement": component["SPDXID"]})
    created = datetime.datetime.fromtimestamp(
        int(epoch), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    document = {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT", "name": file_name,
        # The same package always gets the same name space.
        "documentNamespace": "urn:uuid:"
        + str(uuid.uuid5(uuid.NAMESPACE_OID, digest)),
        "creationInfo": {"created": created, "creators": [
            "Organization: The A authors", "Tool: sbom.py"]},
        "packages": packages, "relationships": relationships}
    with open(path + ".spdx.json", "w", encoding="utf-8") as file:
        json.dump(document, file, indent=2)
        file.write("\n")


if __name__ == "__main__":
    main()
