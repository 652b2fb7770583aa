#!/usr/bin/env python3
# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
"""Everything that a package of A says about the code of other projects
that A holds: the notices, the .deb's Built-Using, the .rpm's License and
the SBOMs. All are written from COMPONENTS, the file that
packaging/components.py wrote right after the link, so that every package
of one link says the same, and packing asks dpkg nothing about the link
(a dynamic .deb's dependencies still come from dpkg-shlibdeps). One script
writes them all, as they share one licence expression, that of A and its
components together, and one way of saying a licence is unknown.

    third-party.py notices COMPONENTS DIRECTORY FORMAT VERSION SOURCE
        write the notices of A VERSION, whose source archive is SOURCE,
        into DIRECTORY, made if missing:
        THIRD-PARTY-NOTICES as plain text (FORMAT text), or copyright in
        Debian's machine-readable format (FORMAT dep5), which takes A's
        licence text from DIRECTORY/LICENSE
    third-party.py licence COMPONENTS
        print the licence expression of everything the program holds, for
        the RPM package's License field
    third-party.py built-using COMPONENTS
        print the .deb's Built-Using field: the Debian source packages,
        with their exact versions
    third-party.py sbom COMPONENTS PACKAGE NAME VERSION EPOCH DIRECTORY
        write DIRECTORY/PACKAGE.spdx.json, an SPDX 2.3 document of the
        package (NAME VERSION, in the file PACKAGE), the program in it and
        every component linked into that, created at EPOCH
        (SOURCE_DATE_EPOCH)
    third-party.py source-sbom PACKAGE NAME VERSION EPOCH DIRECTORY
        the same for A's source archive: the one package, A's own source

A component that no Debian package owns, or whose package has no licence
in packaging/licences.txt, is unknown (components.py said so as it found
it): its licence is NOASSERTION in the SBOM's entry for it, "unknown" in
the notices, and LicenseRef-unknown in every licence expression that joins
it (the program's in the SBOM and the notices, the .rpm's License).
"""

import datetime
import hashlib
import json
import os
import re
import sys
import textwrap
import urllib.parse
import uuid

COMMON_LICENCES = "/usr/share/common-licenses"
PROJECT_LICENCE = "MIT"
UNKNOWN = "unknown"


def components(components_path):
    """The entries of the components file, in its order."""
    try:
        with open(components_path, encoding="utf-8") as file:
            return json.load(file)
    except OSError as error:
        sys.exit(f"third-party: no components file: {error.strerror}: "
                 f"{components_path}")


def combined_licence(parts):
    """The project's licence and every component's, joined by AND, each
    term once; an unknown licence is LicenseRef-unknown."""
    terms = [PROJECT_LICENCE]
    for part in parts:
        if part is None:
            part = "LicenseRef-unknown"
        for term in (f"({part})" if " OR " in part else part).split(" AND "):
            if term not in terms:
                terms.append(term)
    return " AND ".join(terms)


def is_lgpl(component):
    return "LGPL" in (component["licence"] or "")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read().rstrip("\n") + "\n"


def summary(listed, version, source, licence_where):
    """The notices' own words, as lines: what the program holds and under
    which licences, and for LGPL code, where its source is."""
    lines = textwrap.wrap(
        f"The program of this package, A {version}, is under the MIT "
        f"licence ({licence_where}). Its source is {source}, "
        "published beside this package. Its link put into it code from the "
        "Debian packages below, each under its own licence. All together: "
        + combined_licence(c["licence"] for c in listed) + ".",
        break_on_hyphens=False) + [""]
    for c in listed:
        lines += [
            f"{c['name']} {c['version']} ({c['architecture']})",
            f"  Debian source package: {c['source']} {c['source_version']}",
            f"  Licence: {c['licence'] or UNKNOWN}",
            "  Linked from:", *(f"    {path}" for path in c["files"]),
            ""]
    for c in filter(is_lgpl, listed):
        lines += textwrap.wrap(
            f"{c['name']} is under the LGPL. Its source is Debian's source "
            f"package {c['source']}, version {c['source_version']} "
            f"(`apt-get source {c['source']}={c['source_version']}`). A's "
            f"own source, {source}, lets you link A against "
            "another copy of it: build A from its source where that copy is "
            "installed in its place.", break_on_hyphens=False) + [""]
    return lines


def copyright_files(listed):
    """Each package's copyright file, once, under a heading that names it."""
    sections, seen = [], set()
    for c in listed:
        text = read(c["copyright"]) if c["copyright"] else None
        if text and text not in seen:
            seen.add(text)
            sections.append(f"===== {c['name']}: its copyright and licence "
                            f"notices, from {c['copyright']}\n\n{text}")
    return sections


def licence_texts(listed):
    return sorted({text for c in listed for text in c["texts"]})


def notices_text(listed, version, source):
    """THIRD-PARTY-NOTICES: the summary, then each package's copyright
    file, then the licence texts that their terms ask to go with it."""
    return "\n".join(
        ["\n".join(summary(listed, version, source, "LICENSE, beside this file"))]
        + copyright_files(listed)
        + [f"===== {text}, from {COMMON_LICENCES}/{text}\n\n"
           + read(os.path.join(COMMON_LICENCES, text))
           for text in licence_texts(listed)])


def dep5_body(text):
    """Text as a field's continuation lines: each indented by one space,
    an empty line as " ."."""
    return "".join(f" {line}\n" if line.strip() else " .\n"
                   for line in text.rstrip("\n").split("\n"))


def notices_dep5(listed, version, source, licence_path):
    """Debian's machine-readable copyright file: A's own licence for every
    file, and for the program the licence of all it holds, with the
    summary and every package's copyright file in its comment. The licence
    texts that Debian keeps in /usr/share/common-licenses are referred to
    there rather than copied."""
    texts = ", ".join(f"{COMMON_LICENCES}/{text}"
                      for text in licence_texts(listed))
    summary_lines = summary(listed, version, source, "its paragraph below")
    if texts:
        summary_lines += [f"The licence texts that their terms ask for are "
                          f"in {texts}.", ""]
    comment = "\n".join(["\n".join(summary_lines)]
                        + copyright_files(listed))
    return "\n".join([
        "Format: https://www.debian.org/doc/packaging-manuals/"
        "copyright-format/1.0/\nUpstream-Name: A\n",
        "Files: *\nCopyright: The A authors\nLicense: MIT\n",
        "Files: usr/bin/A\nCopyright: The A authors, and the holders named "
        "in the notices below\nLicense: "
        + combined_licence(c["licence"] for c in listed)
        + "\nComment:\n" + dep5_body(comment),
        "License: MIT\n" + dep5_body(read(licence_path))])


def write_notices(components_path, directory, form, version, source):
    listed = components(components_path)
    if form == "dep5":
        content = notices_dep5(listed, version, source,
                               os.path.join(directory, "LICENSE"))
        name = "copyright"
    else:
        content = notices_text(listed, version, source)
        name = "THIRD-PARTY-NOTICES"
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "w", encoding="utf-8") as file:
        file.write(content)


def licence(components_path):
    print(combined_licence(c["licence"] for c in components(components_path)))


def built_using(components_path):
    sources = {(c["source"], c["source_version"])
               for c in components(components_path) if c["package"]}
    print(", ".join(f"{source} (= {version})"
                    for source, version in sorted(sources)))


def spdx_id(*parts):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", "-".join(parts))


def supplier(maintainer):
    """Debian's "Name <address>" as SPDX has it: "Organization: Name
    (address)"."""
    if not maintainer:
        return "NOASSERTION"
    name, _, address = maintainer.partition(" <")
    return f"Organization: {name}" + (f" ({address.rstrip('>')})"
                                      if address else "")


def package_digest(package_path):
    with open(package_path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def write_document(package_path, digest, epoch, directory, packages,
                   relationships):
    """DIRECTORY/PACKAGE.spdx.json, describing the first of packages."""
    file_name = os.path.basename(package_path)
    created = datetime.datetime.fromtimestamp(
        int(epoch), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    relationships = [
        {"spdxElementId": "SPDXRef-DOCUMENT",
         "relationshipType": "DESCRIBES",
         "relatedSpdxElement": packages[0]["SPDXID"]}] + relationships
    document = {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT", "name": file_name,
        # The same package always gets the same name space.
        "documentNamespace": "urn:uuid:"
        + str(uuid.uuid5(uuid.NAMESPACE_OID, digest)),
        "creationInfo": {"created": created, "creators": [
            "Organization: The A authors", "Tool: third-party.py"]},
        "packages": packages, "relationships": relationships}
    with open(os.path.join(directory, file_name + ".spdx.json"), "w",
              encoding="utf-8") as file:
        json.dump(document, file, indent=2)
        file.write("\n")


def write_source_sbom(package_path, name, version, epoch, directory):
    digest = package_digest(package_path)
    file_name = os.path.basename(package_path)
    write_document(package_path, digest, epoch, directory, [
        {"SPDXID": spdx_id("Package", file_name), "name": name,
         "versionInfo": version, "packageFileName": file_name,
         "supplier": "Organization: The A authors",
         "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
         "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
         "licenseConcluded": PROJECT_LICENCE,
         "licenseDeclared": PROJECT_LICENCE,
         "copyrightText": "The A authors",
         "primaryPackagePurpose": "SOURCE"}], [])


def write_sbom(components_path, package_path, name, version, epoch,
               directory):
    listed = components(components_path)
    digest = package_digest(package_path)
    file_name = os.path.basename(package_path)
    combined = combined_licence(c["licence"] for c in listed)
    package_id, program_id = spdx_id("Package", file_name), spdx_id("A")
    packages = [
        {"SPDXID": package_id, "name": name, "versionInfo": version,
         "packageFileName": file_name,
         "supplier": "Organization: The A authors",
         "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
         "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
         "licenseConcluded": combined, "licenseDeclared": combined,
         "copyrightText": "NOASSERTION",
         "primaryPackagePurpose": "INSTALL" if file_name.endswith(
             (".deb", ".rpm")) else "ARCHIVE"},
        {"SPDXID": program_id, "name": "A", "versionInfo": version,
         "supplier": "Organization: The A authors",
         "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
         "licenseConcluded": combined, "licenseDeclared": PROJECT_LICENCE,
         "copyrightText": "The A authors",
         "primaryPackagePurpose": "APPLICATION"}]
    relationships = [
        {"spdxElementId": package_id, "relationshipType": "CONTAINS",
         "relatedSpdxElement": program_id}]
    for c in listed:
        component_id = spdx_id("Component", c["name"], c["architecture"])
        entry = {
            "SPDXID": component_id, "name": c["name"],
            "versionInfo": c["version"] if c["package"] else "NOASSERTION",
            "supplier": supplier(c["supplier"]),
            "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": c["licence"] or "NOASSERTION",
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "LIBRARY",
            "comment": "linked from " + ", ".join(c["files"])}
        if c["package"]:
            entry["sourceInfo"] = (f"built from Debian source package "
                                   f"{c['source']} {c['source_version']}")
            entry["externalRefs"] = [{
                "referenceCategory": "PACKAGE-MANAGER",
                "referenceType": "purl",
                "referenceLocator": "pkg:deb/debian/"
                f"{urllib.parse.quote(c['name'], safe='')}@"
                f"{urllib.parse.quote(c['version'], safe='')}"
                f"?arch={c['architecture']}"}]
        packages.append(entry)
        relationships.append({"spdxElementId": program_id,
                              "relationshipType": "CONTAINS",
                              "relatedSpdxElement": component_id})
    write_document(package_path, digest, epoch, directory, packages,
                   relationships)


def main():
    actions = {"notices": (write_notices, 5), "licence": (licence, 1),
               "built-using": (built_using, 1),
               "sbom": (write_sbom, 6),
               "source-sbom": (write_source_sbom, 5)}
    if len(sys.argv) < 2 or sys.argv[1] not in actions or \
            len(sys.argv) - 2 != actions[sys.argv[1]][1]:
        sys.exit(__doc__.split("\n\n")[1])
    action, _ = actions[sys.argv[1]]
    action(*sys.argv[2:])


if __name__ == "__main__":
    main()
