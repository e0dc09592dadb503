# Makes the README installed with the library, for Pd users, from the repository's README.md:
# the parts between the lines "<!-- installed README -->" and "<!-- /installed README -->".
# usage: sed -n -f packaging/user-readme.sed README.md
/^<!-- installed README -->$/,/^<!-- \/installed README -->$/{
/^<!-- \/\{0,1\}installed README -->$/d
p
}
