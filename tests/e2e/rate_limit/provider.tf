provider "quorvel" {
  access_token = "${TOKEN}"
  api_host     = "${URL}"
}
