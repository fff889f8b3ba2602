# A project name of 3 072 000 bytes: past the service's body limit. Sensitive, so that the host's
# plan does not print it; the plug-in's error is what is measured.
locals {
  huge_name = join("", [for i in range(1000) : join("", [for j in range(48) : "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"])])
}

resource "quorvel_project" "huge" {
  key  = "huge-name"
  name = sensitive(local.huge_name)
}
