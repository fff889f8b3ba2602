# Objects that hold more than one sensitive value: a provider's, and the host's own built-in one.
resource "fixture_thing" "secret" {
  count       = 6
  key         = "secret-${count.index}"
  name        = sensitive("name-${count.index}")
  description = sensitive("description")
  label       = sensitive("label")
}

resource "terraform_data" "secret" {
  input = { for i in range(32) : "k${i}" => sensitive("v${i}") }
}
