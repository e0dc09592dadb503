# Makes the README installed with the library, for Pd users, from the repository's README.md:
# the parts between the lines "<!-- installed README -->" and "<!-- /installed README -->", as
# plain text: the HTML entities the repository's tables need (&lt;mode&gt;) written as the
# characters they stand for, and the comment lines that mark things for the repository's
# own checks left out.
# usage: sed -n -f packaging/user-readme.sed README.md
/^<!-- installed README -->$/,/^<!-- \/installed README -->$/{
/^ *<!--.*--> *$/d
s/&lt;/</g
s/&gt;/>/g
s/&quot;/"/g
s/&amp;/\&/g
p
}
