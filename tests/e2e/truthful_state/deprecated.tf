# A value read from the deprecated nested environments.
resource "quorvel_project" "old_style" {
  key  = "old-style"
  name = "Old style"
  environments {
    key   = "only"
    name  = "Only"
    color = "0000ff"
  }
}

output "first_env" {
  value = quorvel_project.old_style.environments[0].key
}
